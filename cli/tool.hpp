// What the parts of the vornak tool share: its name, exit statuses and
// standard output. Faults read in the library's words (Vornak::Describe).
#ifndef VORNAK_CLI_TOOL_HPP
#define VORNAK_CLI_TOOL_HPP

#include <string_view>

namespace vornak_cli {

constexpr const char* kProgram = "vornak";
constexpr int kFine = 0;
constexpr int kBadData = 1;
constexpr int kUsage = 2;

// Standard output through stdio, with every failure reported. A reader that
// went away (a broken pipe) ends the tool quietly, as it does other filters.
// On a Windows console, text goes as UTF-16 (see console.hpp): read as UTF-8,
// or with `ansi` in the ANSI code page.
class Output {
 public:
  explicit Output(bool ansi = false) : ansi_(ansi) {}
  void Write(std::string_view bytes);
  void Finish();

 private:
  [[maybe_unused]] bool ansi_;  // read on Windows only
};

// Reports a failed write (quietly for a broken pipe) and exits with kBadData.
[[noreturn]] void WriteFailed(int error);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_TOOL_HPP
