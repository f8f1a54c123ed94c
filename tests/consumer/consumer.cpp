// Uses both halves of the installed package: the C++ class and the C functions.
#include <cstdio>
#include <string>
#include <vector>

#include "vornak.h"
#include "vornak/crypto.hpp"
#include "vornak/validate.hpp"

int main() {
  const std::string text("package\0check", 13);
  const Vornak::Crypto crypto;
  const std::string scrambled = crypto.Encode(text);
  if (crypto.Decode(scrambled) != text || Vornak::FindFault(scrambled)) return 1;

  std::vector<char> out(2 * 7 + 1), back(2 * 7 + 1);
  encode("package", out.data());
  decode(out.data(), back.data());
  if (std::string(back.data()) != "package") return 1;
  std::puts("consumer: ok");
  return 0;
}
