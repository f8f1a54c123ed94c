// The command line of the vornak tool.
#ifndef VORNAK_CLI_ARGUMENTS_HPP
#define VORNAK_CLI_ARGUMENTS_HPP

#include <optional>
#include <string>
#include <vector>

namespace vornak_cli {

enum class Command { kEncode, kDecode };

struct Options {
  Command command = Command::kEncode;
  bool whole = false;
  bool lenient = false;
  std::optional<unsigned> threads;   // for --whole; 0: one per processor
  std::optional<std::string> input;  // a file instead of standard input
  std::vector<std::string> texts;
};

// Parses the arguments; --help, --version and usage errors end the program
// here.
Options Parse(int argc, char** argv);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_ARGUMENTS_HPP
