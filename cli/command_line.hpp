// The tool's arguments as the user typed them. On Windows the system hands
// them over in UTF-16, and they are turned into UTF-8, so that a command
// scrambles the same bytes on every platform; elsewhere they are the bytes
// that came.
#ifndef VORNAK_CLI_COMMAND_LINE_HPP
#define VORNAK_CLI_COMMAND_LINE_HPP

#include <string>
#include <vector>

namespace vornak_cli {

class CommandLine {
 public:
  CommandLine(int argc, char** argv);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // For getopt_long, which may reorder the pointers; the first is the
  // program's name.
  int argc() const { return static_cast<int>(arguments_.size()); }
  char** argv() { return pointers_.data(); }

  // The bytes of `argument` (one of argv()) in the ANSI code page, what a
  // program of that code page would hand the library: false, with `problem`
  // saying why, when a character has no place in it. Elsewhere than on
  // Windows, the argument's bytes.
  bool AnsiBytes(const char* argument, std::string& bytes, std::string& problem) const;

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;  // into arguments_, then a null pointer
#ifdef _WIN32
  std::vector<std::wstring> wide_;  // as the system gave them
#endif
};

}  // namespace vornak_cli

#endif  // VORNAK_CLI_COMMAND_LINE_HPP
