// A long text through both forms of the cipher: the stream cores over
// standard streams, and Encode/Decode over memory.
//
//   vornak_long_text [MIB]            both forms, results compared (a test)
//   vornak_long_text stream|memory [MIB]
//                                     one form only, printing its peak memory
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "format/generator.hpp"
#include "vornak/crypto.hpp"

namespace {

std::string Text(std::size_t size) {
  std::string text(size, '\0');
  std::mt19937_64 random(64);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t bits = random();
    std::memcpy(&text[i], &bits, 8);
  }
  return text;
}

struct Result {
  std::string scrambled;
  std::string plain;
};

// Both forms start from the same draws, so that their texts must agree.
Result ThroughStreams(const std::string& text) {
  const Vornak::Crypto crypto;
  Vornak::detail::StoreThreadGenerator({2024, 0});
  std::stringstream in(text), scrambled;
  crypto.EncodeStream(in, scrambled);
  in = std::stringstream();  // let the input copy go before decoding
  std::stringstream plain;
  crypto.DecodeStream(scrambled, plain);
  return {scrambled.str(), plain.str()};
}

Result ThroughMemory(const std::string& text) {
  const Vornak::Crypto crypto;
  Vornak::detail::StoreThreadGenerator({2024, 0});
  std::string scrambled = crypto.Encode(text);
  std::string plain = crypto.Decode(scrambled);
  return {std::move(scrambled), std::move(plain)};
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const bool single =
      argc > 1 && (std::strcmp(argv[1], "stream") == 0 || std::strcmp(argv[1], "memory") == 0);
  const int size_arg = single ? 2 : 1;
  const std::size_t mib = argc > size_arg ? std::strtoul(argv[size_arg], nullptr, 10) : 64;
  const std::string text = Text(mib << 20);

  if (single) {
    const long before = PeakKiB();
    const Result result =
        std::strcmp(argv[1], "stream") == 0 ? ThroughStreams(text) : ThroughMemory(text);
    std::printf(
        "%s: %zu MiB text, %zu characters scrambled, round trip %s, peak %ld MiB (text alone %ld "
        "MiB)\n",
        argv[1], mib, result.scrambled.size(), result.plain == text ? "ok" : "BROKEN",
        PeakKiB() / 1024, before / 1024);
    return result.plain == text ? 0 : 1;
  }
  const Result streams = ThroughStreams(text);
  const Result memory = ThroughMemory(text);
  const bool same = streams.scrambled == memory.scrambled && streams.plain == memory.plain;
  std::printf("%zu MiB: streams and memory %s; round trip %s\n", mib, same ? "agree" : "DIFFER",
              memory.plain == text ? "ok" : "BROKEN");
  return same && memory.plain == text ? 0 : 1;
}
