/*
 * Sends output through stdio and words the messages about bad characters. Since stdio buffers,
 * some failures surface only at the flush, so Finish belongs after the last Write; a failure in
 * either exits the process.
 */
#include "tool.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vornak_cli {

void Output::Write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) WriteFailed(errno);
}

void Output::Finish() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) WriteFailed(errno);
}

void WriteFailed(int error) {
  if (error != EPIPE) std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(error));
  std::exit(kBadData);
}

std::string Shown(char c) {
  switch (c) {
    case '\0':
      return "'\\0'";
    case '\t':
      return "'\\t'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    default:
      break;
  }
  // Unsigned first: where char is signed, 0xE9 would reach %02X as a negative int and print as
  // FFFFFFE9.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  // Byte 0xE9 gives '\xE9', six characters and the NUL, so seven of the eight.
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "'\\x%02X'", byte);
  return escaped;
}

std::string Describe(Vornak::FaultKind kind, char c) {
  const std::string shown = Shown(c);
  switch (kind) {
    case Vornak::FaultKind::kForeignCharacter:
      return shown + " is not a scrambled-text symbol";
    case Vornak::FaultKind::kEscapeAfterEscape:
      return "escape symbol " + shown + " follows an escape symbol, where a symbol belongs";
    case Vornak::FaultKind::kMissingSymbol:
      return "escape symbol " + shown + " ends the text without a symbol after it";
  }
  // Reached only by a value that is none of the kinds above.
  return shown;
}

}  // namespace vornak_cli
