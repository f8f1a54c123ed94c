// The two exported functions: copy the input in, run the cipher, copy the
// result out. No C++ exception may leave them; when memory runs out the
// caller gets the empty string.
#include <cstring>
#include <memory>

#include "core.hpp"
#include "vornak.h"
#include "vornak/crypto.hpp"

namespace {

// A private copy of the input, on the stack for short texts so that short
// calls allocate nothing.
class InputCopy {
 public:
  InputCopy(const char* in, std::size_t size) {
    if (size > sizeof(local_)) {
      heap_.reset(new char[size]);
      data_ = heap_.get();
    }
    std::memcpy(data_, in, size);
  }
  char* data() { return data_; }

 private:
  char local_[512];
  std::unique_ptr<char[]> heap_;
  char* data_ = local_;
};

}  // namespace

extern "C" VORNAK_API void VORNAK_CALL encode(const char* in, char* out) {
  try {
    const Vornak::Crypto crypto;  // reseeds this thread's generator
    const std::size_t n = std::strlen(in);
    InputCopy copy(in, n);
    // A scrambled text holds no NUL, so all of it goes out.
    const std::size_t length = Vornak::detail::EncodeBytes(copy.data(), n, out);
    out[length] = '\0';
  } catch (...) {
    out[0] = '\0';
  }
}

extern "C" VORNAK_API void VORNAK_CALL decode(const char* in, char* out) {
  try {
    const Vornak::Crypto crypto;
    const std::size_t m = std::strlen(in);
    InputCopy copy(in, m);
    std::size_t length = Vornak::detail::DecodeBytes(copy.data(), m, copy.data());
    // The result ends at its first NUL byte, if it holds one.
    if (const void* nul = std::memchr(copy.data(), '\0', length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(nul) - copy.data());
    }
    std::memcpy(out, copy.data(), length);
    out[length] = '\0';
  } catch (...) {
    out[0] = '\0';
  }
}
