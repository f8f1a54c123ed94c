#include "tool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#  include <windows.h>

#  include <optional>

#  include "console.hpp"
#endif

namespace vornak_cli {

#ifdef _WIN32
namespace {

// Standard output's console, or nullptr where it is a file or a pipe.
HANDLE Console() {
  static const HANDLE console = [] {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode) ? out
                                                                                       : nullptr;
  }();
  return console;
}

// The UTF-16 form of `bytes` in the ANSI code page, if each of them is a
// character there.
std::optional<std::u16string> Utf16FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int size = static_cast<int>(bytes.size());
  const int length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
  return std::u16string(wide.begin(), wide.end());
}

void WriteConsoleText(HANDLE console, const std::u16string& text) {
  // What stdio holds goes first, so that the order stays as written.
  if (std::fflush(stdout) != 0) WriteFailed(errno);
  for (std::size_t done = 0; done < text.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 14));
    DWORD written = 0;
    if (!WriteConsoleW(console, reinterpret_cast<const wchar_t*>(text.data() + done), chunk,
                       &written, nullptr) ||
        written == 0) {
      WriteFailed(EIO);
    }
    done += written;
  }
}

}  // namespace
#endif

void Output::Write(std::string_view bytes) {
#ifdef _WIN32
  // On a console, text shows as its characters: UTF-8, or with --ansi the
  // ANSI code page's bytes. Anything else goes out as bytes.
  if (const HANDLE console = Console()) {
    const std::optional<std::u16string> text = ansi_ ? Utf16FromAnsi(bytes) : Utf16FromUtf8(bytes);
    if (text) return WriteConsoleText(console, *text);
  }
#endif
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) WriteFailed(errno);
}

void Output::Finish() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) WriteFailed(errno);
}

void WriteFailed(int error) {
  if (error != EPIPE) std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(error));
  std::exit(kBadData);
}

}  // namespace vornak_cli
