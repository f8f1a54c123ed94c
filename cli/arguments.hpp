// The command line of the vornak tool.
#ifndef VORNAK_CLI_ARGUMENTS_HPP
#define VORNAK_CLI_ARGUMENTS_HPP

#include <optional>
#include <string>
#include <vector>

#include "command_line.hpp"

namespace vornak_cli {

enum class Command { kEncode, kDecode };

// A TEXT argument: its bytes, or why it cannot be taken (with --ansi, a
// character that the code page cannot hold).
struct TextArgument {
  std::string bytes;
  std::string problem;          // empty when it can
  bool standard_input = false;  // "-": the lines of the input
};

struct Options {
  Command command = Command::kEncode;
  bool whole = false;
  bool lenient = false;
  bool ansi = false;
  std::optional<unsigned> threads;   // for --whole; 0: one per processor
  std::optional<std::string> input;  // a file instead of standard input
  std::vector<TextArgument> texts;
};

// Parses the arguments; --help, --version and usage errors end the program
// here.
Options Parse(CommandLine& command_line);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_ARGUMENTS_HPP
