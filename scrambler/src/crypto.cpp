#include "vornak/crypto.hpp"

#include <istream>
#include <ostream>

#include "core.hpp"

namespace Vornak {
namespace {

// A seekable standard stream, read from its start one byte at a time.
class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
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

 private:
  std::istream& in_;
};

// A standard stream that takes each unit with one unformatted write. A
// stream that fails takes no more output; the cores never check it.
class StreamSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void Put(char a) { out_.put(a); }
  void Put(char a, char b) {
    const char unit[2] = {a, b};
    out_.write(unit, 2);
  }

 private:
  std::ostream& out_;
};

}  // namespace

Crypto::Crypto() {
  detail::ReseedThreadGenerator();
  detail::FillSymbolValues();
}

std::string Crypto::Encode(std::string text) const {
  std::string result(2 * text.size(), '\0');
  result.resize(detail::EncodeBytes(text.data(), text.size(), result.data()));
  return result;
}

std::string Crypto::Decode(std::string text) const {
  // Decoding never outgrows its input, so it runs in place.
  text.resize(detail::DecodeBytes(text.data(), text.size(), text.data()));
  return text;
}

void Crypto::EncodeStream(std::istream& in, std::ostream& out) const {
  StreamSource source(in);
  StreamSink sink(out);
  detail::EncodeUnits(source, sink);
}

void Crypto::DecodeStream(std::istream& in, std::ostream& out) const {
  StreamSource source(in);
  StreamSink sink(out);
  detail::DecodeUnits(source, sink);
}

}  // namespace Vornak
