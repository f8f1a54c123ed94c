// vornak: scrambles texts into printable ASCII and back, from a shell.
//
//   vornak encode|decode [--whole] [--input FILE] [--lenient] [TEXT]...
//
// Diagnostics go to standard error only; exit statuses follow GNU's: 0 all
// went well, 1 a text was refused or input or output failed, 2 bad usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#  include <fcntl.h>
#  include <io.h>
#endif

#include "vornak/crypto.hpp"
#include "vornak/validate.hpp"

namespace {

constexpr const char* kProgram = "vornak";
constexpr int kFine = 0;
constexpr int kBadData = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    R"(Usage: vornak encode [OPTION]... [TEXT]...
  or:  vornak decode [OPTION]... [TEXT]...
Scramble texts into printable ASCII, or read scrambled texts back.

Each TEXT is one text, and its result goes on a line of its own. With no TEXT,
or where TEXT is -, each line of standard input is one text (its line end, LF
or CRLF, is not part of it).

      --whole        take all of standard input (or FILE) as one text, any
                     bytes included; encode writes the result and a line end,
                     decode ignores one final line end and writes raw bytes
      --input FILE   read FILE instead of standard input
      --lenient      decode any text as the library does, instead of refusing
                     texts that encode could not have produced
  -h, --help         display this help and exit
      --version      output version information and exit

Vornak is obfuscation, not encryption: any copy of a build reads what it
wrote. Never use it to protect a secret.

Exit status: 0 if all went well, 1 if a text was refused or reading or
writing failed, 2 for a usage error.
)";

enum class Command { kEncode, kDecode };

struct Options {
  Command command = Command::kEncode;
  bool whole = false;
  bool lenient = false;
  std::optional<std::string> input;  // a file instead of standard input
  std::vector<std::string> texts;
};

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  std::exit(kUsage);
}

// Standard output, with every failure reported. A reader that went away
// (a broken pipe) ends the tool quietly, as it does other filters.
class Output {
 public:
  void Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Fail();
  }
  void Finish() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Fail();
  }

 private:
  [[noreturn]] static void Fail() {
    const int error = errno;
    if (error != EPIPE)
      std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(error));
    std::exit(kBadData);
  }
};

// How a character looks in a message: itself when printable, else escaped.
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
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "'\\x%02X'", byte);
  return escaped;
}

std::string Describe(const Vornak::Fault& fault, std::string_view text) {
  const std::string c = Shown(text[fault.position]);
  switch (fault.kind) {
    case Vornak::FaultKind::kForeignCharacter:
      return c + " is not a scrambled-text symbol";
    case Vornak::FaultKind::kEscapeAfterEscape:
      return "escape symbol " + c + " follows an escape symbol, where a symbol belongs";
    case Vornak::FaultKind::kMissingSymbol:
      return "escape symbol " + c + " ends the text without a symbol after it";
  }
  return c;
}

class Tool {
 public:
  explicit Tool(const Options& options) : options_(options) {}

  // Scrambles or unscrambles one text; `where` names it in messages.
  void Process(const std::string& text, const std::string& where, std::string_view line_end) {
    if (options_.command == Command::kEncode) {
      output_.Write(Vornak::Crypto().Encode(text));
      output_.Write(line_end);
      return;
    }
    if (!options_.lenient) {
      if (const auto fault = Vornak::FindFault(text)) {
        std::fprintf(stderr, "%s: %s, column %zu: %s\n", kProgram, where.c_str(),
                     fault->position + 1, Describe(*fault, text).c_str());
        status_ = kBadData;
        return;
      }
    }
    output_.Write(Vornak::Crypto().Decode(text));
    output_.Write(line_end);
  }

  // Each line of `in` is one text; memory stays bounded by the longest line.
  void ProcessLines(std::FILE* in, const std::string& name) {
    std::string line;
    std::size_t number = 0;
    std::vector<char> chunk(1 << 16);
    const auto finish_line = [&] {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      ++number;
      Process(line, (name.empty() ? "" : name + ": ") + "line " + std::to_string(number), "\n");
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
    if (!CheckRead(in, name)) return;
    if (!line.empty()) finish_line();  // a last line without a line end
  }

  // All of `in` is one text.
  void ProcessWhole(std::FILE* in, const std::string& name) {
    std::string text;
    std::vector<char> chunk(1 << 16);
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) {
      text.append(chunk.data(), got);
    }
    if (!CheckRead(in, name)) return;
    if (options_.command == Command::kDecode) {
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    Process(text, name, options_.command == Command::kEncode ? "\n" : "");
  }

  int Run() {
    std::FILE* in = stdin;
    const std::string name = options_.input.value_or("");
    if (options_.input) {
      in = std::fopen(options_.input->c_str(), "rb");
      if (in == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, name.c_str(), std::strerror(errno));
        return kBadData;
      }
    }
    if (options_.whole) {
      ProcessWhole(in, name.empty() ? "standard input" : name);
    } else if (options_.texts.empty()) {
      ProcessLines(in, name);
    } else {
      for (std::size_t i = 0; i < options_.texts.size(); ++i) {
        if (options_.texts[i] == "-") {
          ProcessLines(in, name);
        } else {
          Process(options_.texts[i], "argument " + std::to_string(i + 1), "\n");
        }
      }
    }
    if (in != stdin) std::fclose(in);
    output_.Finish();
    return status_;
  }

 private:
  bool CheckRead(std::FILE* in, const std::string& name) {
    if (!std::ferror(in)) return true;
    std::fprintf(stderr, "%s: %s: read error: %s\n", kProgram,
                 name.empty() ? "standard input" : name.c_str(), std::strerror(errno));
    status_ = kBadData;
    return false;
  }

  const Options& options_;
  Output output_;
  int status_ = kFine;
};

Options Parse(int argc, char** argv) {
  Options options;
  bool have_command = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "-h" || arg == "--help") {
        std::fputs(kUsageText, stdout);
        Output().Finish();
        std::exit(kFine);
      } else if (arg == "--version") {
        std::printf("%s %s\n", kProgram, VORNAK_VERSION);
        Output().Finish();
        std::exit(kFine);
      } else if (arg == "--whole") {
        options.whole = true;
      } else if (arg == "--lenient") {
        options.lenient = true;
      } else if (arg == "--input" || arg.rfind("--input=", 0) == 0) {
        if (arg == "--input" && i + 1 == argc) UsageError("option '--input' needs a FILE");
        options.input = arg == "--input" ? argv[++i] : arg.substr(8);
      } else {
        UsageError("unrecognized option '" + arg + "'");
      }
    } else if (!have_command) {
      if (arg == "encode") {
        options.command = Command::kEncode;
      } else if (arg == "decode") {
        options.command = Command::kDecode;
      } else {
        UsageError("unknown command '" + arg + "' (expected encode or decode)");
      }
      have_command = true;
    } else {
      options.texts.push_back(arg);
    }
  }
  if (!have_command) UsageError("missing command (encode or decode)");
  if (options.whole && !options.texts.empty()) UsageError("--whole takes no TEXT arguments");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Bytes pass through unchanged: no CRLF translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const Options options = Parse(argc, argv);
  return Tool(options).Run();
}
