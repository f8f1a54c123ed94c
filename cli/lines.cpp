#include "lines.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "file_channel.hpp"
#include "tool.hpp"
#include "vornak/crypto.hpp"
#include "vornak/validate.hpp"

namespace vornak_cli {
namespace {

class Lines {
 public:
  explicit Lines(const Options& options) : options_(options) {}

  // Scrambles or unscrambles one text; `where` names it in messages. One
  // Crypto per text, so a line encodes as the same argument would.
  void Process(const std::string& text, const std::string& where) {
    if (options_.command == Command::kEncode) {
      output_.Write(Vornak::Crypto().Encode(text));
      output_.Write("\n");
      return;
    }
    if (!options_.lenient) {
      if (const auto fault = Vornak::FindFault(text)) {
        std::fprintf(stderr, "%s: %s, column %zu: %s\n", kProgram, where.c_str(),
                     fault->position + 1, Describe(fault->kind, text[fault->position]).c_str());
        status_ = kBadData;
        return;
      }
    }
    output_.Write(Vornak::Crypto().Decode(text));
    output_.Write("\n");
  }

  // Each line of `in` is one text; memory stays bounded by the longest line.
  void ProcessLines(std::FILE* in, const std::string& name) {
    std::string line;
    std::size_t number = 0;
    std::vector<char> chunk(1 << 16);
    const auto finish_line = [&] {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++number;
      Process(line, (name.empty() ? "" : name + ": ") + "line " + std::to_string(number));
      line.clear();
    };
    for (;;) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
      std::string_view rest(chunk.data(), got);
      for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
        line.append(rest.substr(0, end));
        finish_line();
        rest.remove_prefix(end + 1);
      }
      line.append(rest);
      if (got < chunk.size()) break;
    }
    if (std::ferror(in)) {
      std::fprintf(stderr, "%s: %s: read error: %s\n", kProgram,
                   name.empty() ? "standard input" : name.c_str(), std::strerror(errno));
      status_ = kBadData;
      return;
    }
    if (!line.empty()) finish_line();  // a last line without a line end
  }

  int Run() {
    const std::string input = options_.input.value_or("-");
    std::FILE* in = OpenInputStdio(input);
    if (in == nullptr) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, input.c_str(), std::strerror(errno));
      return kBadData;
    }
    // Messages name a file; standard input goes without a name.
    const std::string name = input == "-" ? "" : input;
    if (options_.texts.empty()) {
      ProcessLines(in, name);
    } else {
      for (std::size_t i = 0; i < options_.texts.size(); ++i) {
        const TextArgument& text = options_.texts[i];
        const std::string where = "argument " + std::to_string(i + 1);
        if (text.standard_input) {
          ProcessLines(in, name);
        } else if (!text.problem.empty()) {
          // That argument is left out; the others still go.
          std::fprintf(stderr, "%s: %s: %s\n", kProgram, where.c_str(), text.problem.c_str());
          status_ = kBadData;
        } else {
          Process(text.bytes, where);
        }
      }
    }
    if (in != stdin) std::fclose(in);
    output_.Finish();
    return status_;
  }

 private:
  const Options& options_;
  Output output_{options_.ansi};
  int status_ = kFine;
};

}  // namespace

int RunLines(const Options& options) {
  return Lines(options).Run();
}

}  // namespace vornak_cli
