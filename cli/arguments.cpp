#include "arguments.hpp"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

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
      --input=FILE   read FILE instead of standard input (no TEXT then)
      --lenient      decode any text as the library does, instead of refusing
                     texts that encode could not have produced
      --ansi         on Windows, take each TEXT in the ANSI code page, as an
                     ANSI program hands it to the library, instead of UTF-8,
                     and show decoded texts on a console in that code page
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
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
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

enum LongOnly { kWhole = 256, kInput, kLenient, kAnsi, kVersion };

// One option a row.
// clang-format off
constexpr option kOptions[] = {
    {"whole", no_argument, nullptr, kWhole},
    {"input", required_argument, nullptr, kInput},
    {"lenient", no_argument, nullptr, kLenient},
    {"ansi", no_argument, nullptr, kAnsi},
    {"threads", required_argument, nullptr, 'T'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

}  // namespace

Options Parse(CommandLine& command_line) {
  Options options;
  const int argc = command_line.argc();
  char** argv = command_line.argv();
  // getopt's messages name the program as ours do. (MinGW-w64's takes the
  // name from the C runtime's own argv, whose words are BSD's.)
  std::string program = kProgram;
  char* const name = argv[0];
  argv[0] = program.data();
#ifdef _WIN32
  char* const runtime_name = __argv != nullptr ? __argv[0] : nullptr;
  if (__argv != nullptr) __argv[0] = program.data();
#endif
  for (int option; (option = getopt_long(argc, argv, "hT:", kOptions, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        std::fputs(kUsageText, stdout);
        Output().Finish();
        std::exit(kFine);
      case kVersion:
        std::printf("%s %s\nkernel: %s\n", kProgram, VORNAK_VERSION, Vornak::KernelName());
        Output().Finish();
        std::exit(kFine);
      case kWhole:
        options.whole = true;
        break;
      case kLenient:
        options.lenient = true;
        break;
      case kAnsi:
        options.ansi = true;
        break;
      case kInput:
        if (*optarg == '\0') UsageError("option '--input' needs a file name, not an empty one");
        options.input = optarg;
        break;
      case 'T':
        options.threads = ParseThreads(optarg);
        break;
      default:  // getopt_long said what is wrong
        UsageError("");
    }
  }
  argv[0] = name;
#ifdef _WIN32
  if (__argv != nullptr) __argv[0] = runtime_name;
#endif
  if (optind == argc) UsageError("missing command (encode or decode)");
  const std::string command = argv[optind];
  if (command == "encode") {
    options.command = Command::kEncode;
  } else if (command == "decode") {
    options.command = Command::kDecode;
  } else {
    UsageError("unknown command '" + command + "' (expected encode or decode)");
  }
  for (int i = optind + 1; i < argc; ++i) {
    TextArgument text;
    if (std::string(argv[i]) == "-") {
      text.standard_input = true;
    } else if (options.ansi) {
      command_line.AnsiBytes(argv[i], text.bytes, text.problem);
    } else {
      text.bytes = argv[i];
    }
    options.texts.push_back(std::move(text));
  }
  if (options.whole && !options.texts.empty()) UsageError("--whole takes no TEXT arguments");
  // Each TEXT and each line is a text of its own, worked on by one thread.
  if (options.threads && !options.whole) {
    UsageError("--threads needs --whole: without it each text or line goes on one thread");
  }
  if (options.input && !options.texts.empty()) {
    UsageError("--input takes no TEXT arguments: give FILE or the texts, not both");
  }
  return options;
}

}  // namespace vornak_cli
