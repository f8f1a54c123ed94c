#include "command_line.hpp"

#include <cstdio>

#ifdef _WIN32
#  include <windows.h>
// shellapi.h needs windows.h before it.
#  include <shellapi.h>
#endif

namespace vornak_cli {
namespace {

#ifdef _WIN32
std::string Narrow(const std::wstring& wide, UINT code_page) {
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// Whether `wide` goes into the ANSI code page exactly: no character left
// out, none replaced by a look-alike.
bool FitsAnsi(const std::wstring& wide, std::string& bytes) {
  if (GetACP() == CP_UTF8) {
    bytes = Narrow(wide, CP_UTF8);
    return true;
  }
  const int size = static_cast<int>(wide.size());
  BOOL defaulted = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, &defaulted);
  if (defaulted || (length == 0 && size > 0)) return false;
  bytes.assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length,
                      nullptr, &defaulted);
  return !defaulted;
}
#endif

}  // namespace

CommandLine::CommandLine(int argc, char** argv) {
#ifdef _WIN32
  // The C runtime's argv holds the ANSI code page's bytes, which lose what
  // that code page cannot hold: the system's UTF-16 form instead.
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) {
      wide_.emplace_back(wide[i]);
      arguments_.push_back(Narrow(wide_.back(), CP_UTF8));
    }
    LocalFree(wide);
  }
  if (arguments_.empty()) {
    for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i]);
    wide_.clear();
  }
#else
  for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i]);
#endif
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

bool CommandLine::AnsiBytes(const char* argument, std::string& bytes, std::string& problem) const {
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (arguments_[i].data() != argument) continue;
#ifdef _WIN32
    if (i < wide_.size()) {
      if (FitsAnsi(wide_[i], bytes)) return true;
      // Name the first character that does not fit.
      const std::wstring& wide = wide_[i];
      for (std::size_t c = 0; c < wide.size(); ++c) {
        const bool pair = c + 1 < wide.size() && wide[c] >= 0xD800 && wide[c] < 0xDC00 &&
                          wide[c + 1] >= 0xDC00 && wide[c + 1] < 0xE000;
        std::string ignored;
        if (FitsAnsi(wide.substr(c, pair ? 2 : 1), ignored)) {
          c += pair;
          continue;
        }
        const unsigned long code =
            pair ? 0x10000 + ((wide[c] - 0xD800ul) << 10) + (wide[c + 1] - 0xDC00ul) : wide[c];
        char text[96];
        std::snprintf(text, sizeof text, "character U+%04lX is not in the ANSI code page (%u)",
                      code, GetACP());
        problem = text;
        return false;
      }
      problem = "not in the ANSI code page";
      return false;
    }
#endif
    bytes = arguments_[i];
    static_cast<void>(problem);
    return true;
  }
  bytes = argument;
  return true;
}

}  // namespace vornak_cli
