// Throughput of Vornak against the codec a user would otherwise reach for
// (OpenSSL's base64) and memcpy as the floor. Every figure counts plaintext
// bytes, in both directions.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/kernels.hpp"
#include "vornak.h"
#include "vornak/crypto.hpp"

namespace {

enum Corpus { kRandom, kProse };

// Random bytes (no NUL, so that the C functions see all of them), or English.
std::string Plaintext(Corpus corpus, std::size_t size) {
  std::string text;
  text.reserve(size);
  if (corpus == kRandom) {
    std::mt19937 random(42);
    while (text.size() < size) text += static_cast<char>(1 + random() % 255);
  } else {
    static const char prose[] =
        "It was the best of times, it was the worst of times, it was the age of wisdom, it was "
        "the age of foolishness, it was the epoch of belief, it was the epoch of incredulity, it "
        "was the season of Light, it was the season of Darkness, it was the spring of hope, it "
        "was the winter of despair.\n";
    while (text.size() < size) text += prose;
    text.resize(size);
  }
  return text;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int corpus : {kRandom, kProse}) {
    for (long size : {16L, 256L, 64L << 10, 1L << 20}) b->Args({corpus, size});
  }
}

void Count(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetLabel(state.range(0) == kRandom ? "random" : "prose");
}

void ExportEncode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  std::vector<char> out(2 * text.size() + 1);
  for (auto _ : state) {
    encode(text.c_str(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, text.size());
}

void ExportDecode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  const std::string scrambled = Vornak::Crypto().Encode(text);
  std::vector<char> out(scrambled.size() + 1);
  for (auto _ : state) {
    decode(scrambled.c_str(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Count(state, text.size());
}

void CryptoEncode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(Vornak::Crypto().Encode(text));
  Count(state, text.size());
}

void CryptoDecode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  const std::string scrambled = Vornak::Crypto().Encode(text);
  for (auto _ : state) benchmark::DoNotOptimize(Vornak::Crypto().Decode(scrambled));
  Count(state, text.size());
}

void StreamEncode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  for (auto _ : state) {
    std::stringstream in(text), out;
    Vornak::Crypto().EncodeStream(in, out);
    benchmark::DoNotOptimize(out);
  }
  Count(state, text.size());
}

void StreamDecode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  const std::string scrambled = Vornak::Crypto().Encode(text);
  for (auto _ : state) {
    std::stringstream in(scrambled), out;
    Vornak::Crypto().DecodeStream(in, out);
    benchmark::DoNotOptimize(out);
  }
  Count(state, text.size());
}

void Base64Encode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  std::vector<unsigned char> out(4 * (text.size() + 2) / 3 + 1);
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in, static_cast<int>(text.size())));
  }
  Count(state, text.size());
}

void Base64Decode(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  std::vector<unsigned char> encoded(4 * (text.size() + 2) / 3 + 1);
  const int length =
      EVP_EncodeBlock(encoded.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  std::vector<unsigned char> out(encoded.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), encoded.data(), length));
  }
  Count(state, text.size());
}

// One kernel alone, on memory, without the export's copies.
void KernelEncode(benchmark::State& state, const Vornak::detail::Kernel* kernel) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  std::vector<char> out(2 * text.size() + 1);
  Vornak::detail::GeneratorState generator{1, 0};
  for (auto _ : state) {
    Vornak::detail::Keystream keystream;
    benchmark::DoNotOptimize(kernel->encode(reinterpret_cast<const unsigned char*>(text.data()),
                                            text.size(), out.data(), generator, keystream));
  }
  Count(state, text.size());
}

void KernelDecode(benchmark::State& state, const Vornak::detail::Kernel* kernel) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  const std::string scrambled = Vornak::Crypto().Encode(text);
  std::vector<unsigned char> out(scrambled.size());
  for (auto _ : state) {
    Vornak::detail::Keystream keystream;
    benchmark::DoNotOptimize(
        kernel->decode(scrambled.data(), scrambled.size(), out.data(), keystream, false));
  }
  Count(state, text.size());
}

void Memcpy(benchmark::State& state) {
  const std::string text = Plaintext(Corpus(state.range(0)), state.range(1));
  std::vector<char> out(text.size());
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Count(state, text.size());
}

BENCHMARK(ExportEncode)->Apply(Sizes);
BENCHMARK(ExportDecode)->Apply(Sizes);
BENCHMARK(CryptoEncode)->Apply(Sizes);
BENCHMARK(CryptoDecode)->Apply(Sizes);
BENCHMARK(StreamEncode)->Apply(Sizes);
BENCHMARK(StreamDecode)->Apply(Sizes);
BENCHMARK(Base64Encode)->Apply(Sizes);
BENCHMARK(Base64Decode)->Apply(Sizes);
BENCHMARK(Memcpy)->Apply(Sizes);

// Debian's libbenchmark (1.7.1) is compiled without NDEBUG, so its context
// report always warns "Library was built as DEBUG", whatever this build is.
// The timed loop (the range-for over State) is inline in benchmark.h and
// compiled here with the rest of the benchmarks, and the library's own code
// runs once a run, outside it: the figures are not affected, and the line is
// dropped. Everything else goes to the reporter that the flags choose.
class WithoutLibraryBuildWarning : public benchmark::BenchmarkReporter {
 public:
  explicit WithoutLibraryBuildWarning(benchmark::BenchmarkReporter* reporter)
      : reporter_(reporter) {}

  bool ReportContext(const Context& context) override {
    std::ostream& errors = reporter_->GetErrorStream();
    std::ostringstream text;
    reporter_->SetErrorStream(&text);
    const bool go_on = reporter_->ReportContext(context);
    reporter_->SetErrorStream(&errors);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Library was built as DEBUG") == std::string::npos) errors << line << '\n';
    }
    return go_on;
  }
  void ReportRuns(const std::vector<Run>& runs) override { reporter_->ReportRuns(runs); }
  void Finalize() override { reporter_->Finalize(); }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> reporter_;
};

}  // namespace

int main(int argc, char** argv) {
  Vornak::Crypto();  // fills the symbol table for the kernels
  for (const Vornak::detail::Kernel* kernel : Vornak::detail::SupportedKernels()) {
    const std::string name = kernel->name;
    benchmark::RegisterBenchmark(("KernelEncode/" + name).c_str(), KernelEncode, kernel)
        ->Apply(Sizes);
    benchmark::RegisterBenchmark(("KernelDecode/" + name).c_str(), KernelDecode, kernel)
        ->Apply(Sizes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  WithoutLibraryBuildWarning reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
