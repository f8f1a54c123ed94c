// A C++ program built with pkg-config against the installed C++ library
// alone: g++ crypto_app.cpp $(pkg-config --cflags --libs vornak-cpp).
#include <cstdio>
#include <string>

#include "vornak/crypto.hpp"
#include "vornak/piecewise.hpp"
#include "vornak/validate.hpp"

int main() {
  const std::string text("pkg-config\0c++", 14);
  const Vornak::Crypto crypto;
  const std::string scrambled = crypto.Encode(text);
  if (crypto.Decode(scrambled) != text || Vornak::FindFault(scrambled)) return 1;
  Vornak::Decoder decoder(Vornak::Validation::kStrict);
  std::string out(scrambled.size(), '\0');
  std::size_t n = decoder.Update(scrambled.data(), scrambled.size(), out.data());
  n += decoder.Finish(out.data() + n);
  if (out.substr(0, n) != text || decoder.fault()) return 1;
  std::printf("pkg-config vornak-cpp consumer: ok (kernel %s)\n", Vornak::KernelName());
  return 0;
}
