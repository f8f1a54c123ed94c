// Drives the README's C# class: each line of stdin is a text in hex, which
// must round-trip through Vornak.Encode and Vornak.Decode; "=SCRAMBLED PLAIN"
// (both in hex) must decode to PLAIN.
using System;
using System.Text;

static class SnippetDriver
{
    static string FromHex(string hex)
    {
        byte[] bytes = new byte[hex.Length / 2];
        for (int i = 0; i < bytes.Length; ++i)
            bytes[i] = Convert.ToByte(hex.Substring(2 * i, 2), 16);
        return Encoding.UTF8.GetString(bytes);
    }

    static int Main()
    {
        int checks = 0, failures = 0;
        string line;
        while ((line = Console.ReadLine()) != null)
        {
            ++checks;
            if (line.StartsWith("="))
            {
                string[] pair = line.Substring(1).Split(' ');
                string decoded = Vornak.Decode(FromHex(pair[0]));
                if (decoded != FromHex(pair[1]))
                {
                    Console.WriteLine("FAIL golden: decoded to " + decoded);
                    ++failures;
                }
                continue;
            }
            string text = FromHex(line);
            string scrambled = Vornak.Encode(text);
            int bytes = Encoding.UTF8.GetByteCount(text);
            bool printable = true;
            foreach (char c in scrambled) printable &= c >= '!' && c <= '~';
            if (!printable || scrambled.Length < bytes || scrambled.Length > 2 * bytes ||
                Vornak.Decode(scrambled) != text)
            {
                Console.WriteLine("FAIL: " + line + " scrambled to " + scrambled);
                ++failures;
            }
        }
        Console.WriteLine("C# snippet: " + (checks - failures) + " of " + checks + " checks pass");
        return failures == 0 && checks > 0 ? 0 : 1;
    }
}
