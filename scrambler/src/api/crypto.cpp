#include "vornak/crypto.hpp"

#include <istream>
#include <ostream>

#include "kernels/kernels.hpp"
#include "scalar/core.hpp"

namespace Vornak {
namespace {

// A seekable standard stream, read from its start one byte at a time.
class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  // Rewinds after measuring, so reading must follow this call. A failed tellg gives -1, which
  // becomes length 0 here instead of a huge unsigned count.
  std::uint64_t Length() {
    in_.seekg(0, std::ios::end);
    const std::streamoff end = in_.tellg();
    in_.seekg(0, std::ios::beg);
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  bool Read(unsigned char& byte) {
    char c;
    if (!in_.get(c)) return false;
    byte = static_cast<unsigned char>(c);
    return true;
  }
  bool ReadIf(bool wanted, unsigned char& byte) { return wanted && Read(byte); }

 private:
  std::istream& in_;
};

// A standard stream that takes each unit with one unformatted write. A
// stream that fails takes no more output; the cores never check it.
class StreamSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  bool Put(char c) {
    out_.put(c);
    return true;
  }
  void PutUnit(bool escaped, char escape, char symbol) {
    if (escaped) {
      const char unit[2] = {escape, symbol};
      out_.write(unit, 2);
    } else {
      out_.put(symbol);
    }
  }

 private:
  std::ostream& out_;
};

}  // namespace

Crypto::Crypto() {
  detail::StartCrypto();
}

std::string Crypto::Encode(std::string text) const {
  // Room for the case where every byte needs an escape symbol: 3 bytes reserve 6 characters, and
  // if one is escaped the kernel returns 4 and the resize drops the rest.
  std::string result(2 * text.size(), '\0');
  detail::ThreadGenerator generator;
  detail::Keystream keystream;
  result.resize(detail::ActiveKernel().encode(reinterpret_cast<const unsigned char*>(text.data()),
                                              text.size(), result.data(), generator.state(),
                                              keystream));
  return result;
}

std::string Crypto::Decode(std::string text) const {
  std::string result(text.size(), '\0');
  detail::Keystream keystream;
  result.resize(detail::ActiveKernel().decode(
      text.data(), text.size(), reinterpret_cast<unsigned char*>(result.data()), keystream, false));
  return result;
}

void Crypto::EncodeStream(std::istream& in, std::ostream& out) const {
  detail::ThreadGenerator generator;
  detail::Keystream keystream;
  detail::EncodeUnits(StreamSource(in), StreamSink(out), generator.state(), keystream);
}

void Crypto::DecodeStream(std::istream& in, std::ostream& out) const {
  detail::Keystream keystream;
  std::uint8_t low = 0;
  detail::DecodeUnits(StreamSource(in), StreamSink(out), keystream, low);
}

const char* KernelName() {
  return detail::ActiveKernel().name;
}

}  // namespace Vornak
