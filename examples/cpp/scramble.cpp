// Scrambles each argument (or a sample with a NUL in it) with Vornak::Crypto,
// reads it back, and checks a damaged copy with FindFault.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vornak/crypto.hpp"
#include "vornak/validate.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> texts(argv + 1, argv + argc);
  if (texts.empty()) texts.push_back(std::string("key\0value", 9));  // any bytes

  const Vornak::Crypto crypto;  // cheap: make one where it is needed
  for (const std::string& text : texts) {
    const std::string scrambled = crypto.Encode(text);  // printable ASCII
    const std::string restored = crypto.Decode(scrambled);
    std::printf("%zu bytes -> %s\n", text.size(), scrambled.c_str());
    if (restored != text) return EXIT_FAILURE;

    // Decode accepts anything; FindFault tells whether Encode could have
    // written the text, and where it first goes wrong.
    const std::optional<Vornak::Fault> fault = Vornak::FindFault(scrambled + "~");
    if (!fault) return EXIT_FAILURE;
    std::printf("damaged copy: fault at character %zu\n", fault->position);
  }
  return EXIT_SUCCESS;
}
