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

std::string Describe(Vornak::FaultKind kind, char c) {
  return Vornak::Describe(Vornak::TextFault{0, kind, c});
}

}  // namespace vornak_cli
