#include "arguments.hpp"

#include <cstdio>
#include <cstdlib>

#include "tool.hpp"
#include "vornak/crypto.hpp"

namespace vornak_cli {
namespace {

constexpr unsigned kMaxThreads = 256;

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
  -T, --threads=N    with --whole, work on N threads (0: one per processor;
                     by default one per processor, up to 4); the output is
                     the same for every N
  -h, --help         display this help and exit
      --version      output version information and exit

Vornak is obfuscation, not encryption: any copy of a build reads what it
wrote. Never use it to protect a secret.

Exit status: 0 if all went well, 1 if a text was refused or reading or
writing failed, 2 for a usage error.
)";

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(),
               kProgram);
  std::exit(kUsage);
}

unsigned ParseThreads(const std::string& value) {
  const bool digits = !value.empty() && value.size() <= 3 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(value) > kMaxThreads) {
    UsageError("invalid number of threads '" + value + "' (expected 0 to " +
               std::to_string(kMaxThreads) + ")");
  }
  return static_cast<unsigned>(std::stoul(value));
}

}  // namespace

Options Parse(int argc, char** argv) {
  Options options;
  bool have_command = false;
  bool options_done = false;
  // The value of an option that takes one: attached after `=` (or directly,
  // for a short option), or the next argument.
  const auto value = [&](int& i, const std::string& arg, std::size_t name_length) {
    if (arg.size() > name_length) return arg.substr(name_length + (arg[name_length] == '='));
    if (i + 1 == argc) UsageError("option '" + arg + "' needs a value");
    return std::string(argv[++i]);
  };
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
        std::printf("%s %s\nkernel: %s\n", kProgram, VORNAK_VERSION, Vornak::KernelName());
        Output().Finish();
        std::exit(kFine);
      } else if (arg == "--whole") {
        options.whole = true;
      } else if (arg == "--lenient") {
        options.lenient = true;
      } else if (arg == "--input" || arg.rfind("--input=", 0) == 0) {
        if (arg == "--input" && i + 1 == argc) UsageError("option '--input' needs a FILE");
        options.input = value(i, arg, 7);
      } else if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
        options.threads = ParseThreads(value(i, arg, 9));
      } else if (arg.rfind("-T", 0) == 0) {
        options.threads = ParseThreads(value(i, arg, 2));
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

}  // namespace vornak_cli
