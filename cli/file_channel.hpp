// The tool's files: a channel from a file descriptor to standard output,
// with the platform's own calls, and input files opened by name.
#ifndef VORNAK_CLI_FILE_CHANNEL_HPP
#define VORNAK_CLI_FILE_CHANNEL_HPP

#include <cstddef>
#include <cstdio>
#include <string>

#include "pipeline.hpp"

namespace vornak_cli {

// Reads the file descriptor `in` and writes standard output, with large
// reads and writes. Where either is a pipe (on Linux), its buffer is raised
// to 1 MiB, which makes passing the data through it several times cheaper,
// and writes into it are sized for it; where the system refuses, the pipe
// stays as it was.
class FileChannel : public Channel {
 public:
  explicit FileChannel(int in);

  bool Read(char* data, std::size_t size, std::size_t& got) override;
  bool Write(const char* data, std::size_t size) override;

  int read_error() const { return read_error_; }
  int write_error() const { return write_error_; }

 private:
  int in_;
  std::size_t write_size_;  // bytes handed to one write call
  int read_error_ = 0;
  int write_error_ = 0;
};

// Opens the file `name` (UTF-8) for reading bytes unchanged: a file
// descriptor, or -1 with errno set. "-" is standard input.
int OpenInputFile(const std::string& name);
void CloseInputFile(int fd);

// The same as a stdio FILE, or null with errno set.
std::FILE* OpenInputStdio(const std::string& name);

}  // namespace vornak_cli

#endif  // VORNAK_CLI_FILE_CHANNEL_HPP
