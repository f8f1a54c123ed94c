// --whole: all of the input is one text, passed through in blocks, so that
// memory stays bounded whatever the size of the input.
#ifndef VORNAK_CLI_WHOLE_HPP
#define VORNAK_CLI_WHOLE_HPP

#include <cstddef>

#include "arguments.hpp"
#include "pipeline.hpp"
#include "vornak/piecewise.hpp"

namespace vornak_cli {

struct WholeSettings {
  Command command = Command::kEncode;
  bool strict = true;
  unsigned threads = 1;  // 0: one per processor
  // Bytes (encoding) or characters (decoding) read at a time. Each thread
  // holds one block and its output: 3 blocks to encode, 2 to decode.
  std::size_t block = std::size_t{1} << 20;
};

struct WholeResult {
  enum Outcome { kDone, kFault, kReadError, kWriteError } outcome = kDone;
  Vornak::TextFault fault{};  // for kFault
};

// Encodes all of the input as one text, followed by a line end; or decodes
// it, one final line end (LF or CRLF) ignored. The blocks are worked on by
// up to `threads` threads, and written in order: the output is what a
// single Encoder or Decoder gives. When decoding stops at a fault,
// everything before it has been written and nothing after it; at a read
// error, the units before it but for the last few characters, which wait for
// what follows them.
WholeResult ProcessWhole(const WholeSettings& settings, Channel& channel);

// The tool's --whole: from standard input or --input FILE to standard
// output, messages on standard error. Returns the exit status.
int RunWhole(const Options& options);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_WHOLE_HPP
