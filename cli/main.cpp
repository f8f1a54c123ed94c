// vornak: scrambles texts into printable ASCII and back, from a shell.
//
//   vornak encode|decode [--whole] [--input FILE] [--lenient] [--ansi] [-T N] [TEXT]...
//
// Diagnostics go to standard error only; exit statuses follow GNU's: 0 all
// went well, 1 a text was refused or input or output failed, 2 bad usage.
// The command line is read in command_line.cpp and arguments.cpp, texts and
// lines are handled in lines.cpp, and --whole goes through whole.cpp, over
// the block pipeline (pipeline.cpp) and the files (file_channel.cpp).
#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#  include <stdio.h>
#endif

#include "arguments.hpp"
#include "command_line.hpp"
#include "lines.hpp"
#include "whole.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes pass through unchanged: no CRLF translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  vornak_cli::CommandLine command_line(argc, argv);
  const vornak_cli::Options options = vornak_cli::Parse(command_line);
  return options.whole ? vornak_cli::RunWhole(options) : vornak_cli::RunLines(options);
}
