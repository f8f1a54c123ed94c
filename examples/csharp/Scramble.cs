// Scrambles each argument (or a sample) through the C functions of the
// library, by P/Invoke, reads it back, and shows a malformed text's fault.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class Vornak
{
    // Stdcall on 32-bit Windows, DllImport's default there.
    [DllImport("vornak")]
    static extern UIntPtr vornak_encode(byte[] input, UIntPtr size, byte[] output, UIntPtr capacity);

    [DllImport("vornak")]
    static extern UIntPtr vornak_decode(byte[] text, UIntPtr size, byte[] output, UIntPtr capacity,
                                        uint flags, out Fault fault);

    [StructLayout(LayoutKind.Sequential)]
    struct Fault { public UIntPtr Offset; public int Kind; }

    const uint Strict = 1;  // VORNAK_STRICT: stop at the first fault

    public static string Encode(string text)
    {
        byte[] input = Encoding.UTF8.GetBytes(text);   // any bytes, NULs included
        byte[] output = new byte[2 * input.Length];    // always room enough
        ulong size = vornak_encode(input, (UIntPtr)input.Length, output, (UIntPtr)output.Length).ToUInt64();
        return Encoding.ASCII.GetString(output, 0, (int)size);
    }

    public static string Decode(string scrambled)
    {
        byte[] input = Encoding.ASCII.GetBytes(scrambled);
        byte[] output = new byte[input.Length];        // at most one byte a character
        Fault fault;
        ulong size = vornak_decode(input, (UIntPtr)input.Length, output, (UIntPtr)output.Length,
                                   Strict, out fault).ToUInt64();
        if (fault.Kind != 0)
            throw new FormatException("malformed at " + fault.Offset + " (kind " + fault.Kind + ")");
        return Encoding.UTF8.GetString(output, 0, (int)size);
    }
}

static class Program
{
    static int Main(string[] args)
    {
        string[] texts = args.Length > 0 ? args : new[] { "Hello, Vornak", "caf\u00e9", "key\0value" };
        foreach (string text in texts)
        {
            string scrambled = Vornak.Encode(text);
            string restored = Vornak.Decode(scrambled);
            Console.WriteLine(text.Replace("\0", "\\0") + " -> " + scrambled);
            if (restored != text)
                return 1;
        }
        try
        {
            Vornak.Decode("AB~");
            return 1;
        }
        catch (FormatException error)
        {
            Console.WriteLine("refused: " + error.Message);
        }
        return 0;
    }
}
