#include "file_channel.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#  include <io.h>
#  include <windows.h>
#else
#  include <unistd.h>
#endif

namespace vornak_cli {
namespace {

// At most 1 GiB at a time, which every platform takes in one call.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

#ifdef _WIN32
long ReadSome(int fd, char* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(std::min(size, kMaxCall)));
}
long WriteSome(const char* data, std::size_t size) {
  return _write(1, data, static_cast<unsigned>(std::min(size, kMaxCall)));
}

std::wstring Wide(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}
#else
long ReadSome(int fd, char* data, std::size_t size) {
  return ::read(fd, data, std::min(size, kMaxCall));
}
long WriteSome(const char* data, std::size_t size) {
  return ::write(1, data, std::min(size, kMaxCall));
}
#endif

// Raises the buffer of the pipe `fd`, if it is one, to 1 MiB, and returns
// the size that writes into it are given: an eighth of its buffer, so that
// the reader on the other side takes some while the rest comes (a write as
// large as the buffer was measured half as fast). Anything else takes
// writes of any size.
std::size_t PreparePipe(int fd) {
#if defined(__linux__) && defined(F_SETPIPE_SZ)
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return kMaxCall;
  constexpr int kPipeSize = 1 << 20;
  int size = fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < kPipeSize && fcntl(fd, F_SETPIPE_SZ, kPipeSize) >= 0) {
    size = fcntl(fd, F_GETPIPE_SZ);
  }
  if (size <= 0) return kMaxCall;
  return std::max<std::size_t>(static_cast<std::size_t>(size) / 8, 4096);
#else
  static_cast<void>(fd);
  return kMaxCall;
#endif
}

}  // namespace

FileChannel::FileChannel(int in) : in_(in), write_size_(PreparePipe(1)) {
  PreparePipe(in);
}

bool FileChannel::Read(char* data, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const auto n = ReadSome(in_, data + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      read_error_ = errno;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileChannel::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const auto n = WriteSome(data, std::min(size, write_size_));
    if (n < 0) {
      if (errno == EINTR) continue;
      write_error_ = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int OpenInputFile(const std::string& name) {
  if (name == "-") return 0;
#ifdef _WIN32
  return _wopen(Wide(name).c_str(), _O_RDONLY | _O_BINARY);
#else
  return ::open(name.c_str(), O_RDONLY);
#endif
}

void CloseInputFile(int fd) {
  if (fd == 0) return;
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

std::FILE* OpenInputStdio(const std::string& name) {
  if (name == "-") return stdin;
#ifdef _WIN32
  return _wfopen(Wide(name).c_str(), L"rb");
#else
  return std::fopen(name.c_str(), "rb");
#endif
}

}  // namespace vornak_cli
