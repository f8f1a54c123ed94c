// Line mode: each argument, or each line of the input, is one text.
#ifndef VORNAK_CLI_LINES_HPP
#define VORNAK_CLI_LINES_HPP

#include "arguments.hpp"

namespace vornak_cli {

// Processes the TEXT arguments, or the lines of the input where there are
// none or one is "-". Returns the exit status.
int RunLines(const Options& options);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_LINES_HPP
