// Scrambles each argument (or a sample) through the C functions of the
// library, by P/Invoke, and reads it back.
using System;
using System.Runtime.InteropServices;
using System.Text;

static class Vornak
{
    [DllImport("vornak", CallingConvention = CallingConvention.StdCall)]
    static extern void encode(byte[] input, [Out] byte[] output);

    [DllImport("vornak", CallingConvention = CallingConvention.StdCall)]
    static extern void decode(byte[] input, [Out] byte[] output);

    public static string Encode(string text)
    {
        byte[] input = NulTerminated(Encoding.UTF8.GetBytes(text));
        byte[] output = new byte[2 * (input.Length - 1) + 1];  // 2 * strlen(in) + 1
        encode(input, output);
        return Encoding.ASCII.GetString(output, 0, Array.IndexOf(output, (byte)0));
    }

    public static string Decode(string scrambled)
    {
        byte[] input = NulTerminated(Encoding.ASCII.GetBytes(scrambled));
        byte[] output = new byte[input.Length];                // strlen(in) + 1
        decode(input, output);
        return Encoding.UTF8.GetString(output, 0, Array.IndexOf(output, (byte)0));
    }

    static byte[] NulTerminated(byte[] bytes)
    {
        byte[] terminated = new byte[bytes.Length + 1];
        bytes.CopyTo(terminated, 0);
        return terminated;
    }
}

static class Program
{
    static int Main(string[] args)
    {
        string[] texts = args.Length > 0 ? args : new[] { "Hello, Vornak", "caf\u00e9" };
        foreach (string text in texts)
        {
            string scrambled = Vornak.Encode(text);
            string restored = Vornak.Decode(scrambled);
            Console.WriteLine(text + " -> " + scrambled);
            if (restored != text)
                return 1;
        }
        return 0;
    }
}
