// Standard output on a Windows console: the console shows UTF-16, given
// through WriteConsoleW, whatever its code page, while a file or a pipe
// takes the bytes as they are. The conversion is plain code, so that it is
// tested on every platform.
#ifndef VORNAK_CLI_CONSOLE_HPP
#define VORNAK_CLI_CONSOLE_HPP

#include <optional>
#include <string>
#include <string_view>

namespace vornak_cli {

// The UTF-16 form of `bytes` if they are well-formed UTF-8 (each character
// in its shortest form, no surrogate halves, nothing above U+10FFFF);
// otherwise nothing, and the bytes go out as they are.
std::optional<std::u16string> Utf16FromUtf8(std::string_view bytes);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_CONSOLE_HPP
