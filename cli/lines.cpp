#include "lines.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_channel.hpp"
#include "tool.hpp"
#include "vornak/piecewise.hpp"
#include "vornak/validate.hpp"

namespace vornak_cli {
namespace {

// One line of the input, worked on piecewise as it is read, so that memory
// stays bounded whatever the length of the line. One Encoder or Decoder a
// line: a line scrambles as the same argument would.
// Working memory that the lines of an input share, so that short lines,
// the common case, allocate nothing of their own.
struct LineBuffers {
  std::string scratch;  // a piece's output on its way out
  std::string held;     // a line's decoded bytes held back (see Line::kHeld)
};

class Line {
 public:
  Line(const Options& options, Output& output, LineBuffers& buffers)
      : output_(output), scratch_(buffers.scratch), held_(buffers.held) {
    held_.clear();
    if (options.command == Command::kEncode) {
      encoder_.emplace();
    } else {
      decoder_.emplace(options.lenient ? Vornak::Validation::kLenient
                                       : Vornak::Validation::kStrict);
    }
  }

  // The next bytes of the line, none of them its line end. A CR is held back
  // until what follows shows whether it begins a CR LF.
  void Feed(std::string_view piece) {
    if (piece.empty()) return;
    started_ = true;
    if (pending_cr_) {
      pending_cr_ = false;
      Put("\r");
    }
    if (piece.back() == '\r') {
      pending_cr_ = true;
      piece.remove_suffix(1);
    }
    Put(piece);
  }

  bool started() const { return started_; }

  // Ends the line, by an LF or by the end of the input. Returns false if it
  // held a fault, which has been reported, naming the line by `where`.
  bool End(bool by_lf, const std::string& where) {
    if (pending_cr_ && !by_lf) Put("\r");  // a final CR that no LF follows is data
    if (decoder_ && !faulty_) {
      char last;
      const std::size_t n = decoder_->Finish(&last);
      Keep(std::string_view(&last, n));
      faulty_ = decoder_->fault().has_value();
    }
    if (faulty_) {
      const Vornak::TextFault& fault = *decoder_->fault();
      std::fprintf(stderr, "%s: %s, column %llu: %s\n", kProgram, where.c_str(),
                   static_cast<unsigned long long>(fault.offset + 1),
                   Vornak::Describe(fault).c_str());
      // What a long line had decoded before its fault is already out; its
      // line end keeps the next line apart from it.
      if (streaming_) output_.Write("\n");
      return false;
    }
    output_.Write(held_);
    output_.Write("\n");
    return true;
  }

 private:
  // Decoded bytes of a line are held up to this many, so that a short line
  // with a fault writes nothing; a longer line's go out as they come.
  static constexpr std::size_t kHeld = 1 << 20;

  void Put(std::string_view piece) {
    if (faulty_ || piece.empty()) return;
    if (encoder_) {
      scratch_.resize(2 * piece.size());
      output_.Write(std::string_view(
          scratch_.data(), encoder_->Update(piece.data(), piece.size(), scratch_.data())));
      return;
    }
    // Decoded straight into what is held while it fits there, else out
    // through the scratch buffer.
    const std::size_t held = held_.size();
    if (!streaming_ && held + piece.size() <= kHeld) {
      held_.resize(held + piece.size());
      held_.resize(held + decoder_->Update(piece.data(), piece.size(), held_.data() + held));
    } else {
      scratch_.resize(piece.size());
      Keep(std::string_view(scratch_.data(),
                            decoder_->Update(piece.data(), piece.size(), scratch_.data())));
    }
    faulty_ = decoder_->fault().has_value();
  }

  void Keep(std::string_view bytes) {
    if (!streaming_ && held_.size() + bytes.size() <= kHeld) {
      held_.append(bytes);
      return;
    }
    streaming_ = true;
    output_.Write(held_);
    held_.clear();
    output_.Write(bytes);
  }

  Output& output_;
  std::string& scratch_;
  std::string& held_;
  std::optional<Vornak::Encoder> encoder_;  // the one of the two that the command takes
  std::optional<Vornak::Decoder> decoder_;
  bool started_ = false;
  bool pending_cr_ = false;
  bool faulty_ = false;
  bool streaming_ = false;
};

class Lines {
 public:
  explicit Lines(const Options& options) : options_(options) {}

  // Scrambles or unscrambles one text; `where` names it in messages.
  void Process(const std::string& text, const std::string& where) {
    Line line(options_, output_, buffers_);
    line.Feed(text);
    if (!line.End(false, where)) status_ = kBadData;
  }

  // Each line of `in` is one text. A line ends with LF or CR LF; a CR that
  // no LF follows, at the end of the input too, is the text's own byte.
  void ProcessLines(std::FILE* in, const std::string& name) {
    std::size_t number = 0;
    std::vector<char> chunk(1 << 16);
    std::optional<Line> line;
    const auto where = [&] {
      return (name.empty() ? "" : name + ": ") + "line " + std::to_string(number);
    };
    for (;;) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
      std::string_view rest(chunk.data(), got);
      while (!rest.empty()) {
        if (!line) {
          line.emplace(options_, output_, buffers_);
          ++number;
        }
        const std::size_t end = rest.find('\n');
        line->Feed(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        if (!line->End(true, where())) status_ = kBadData;
        line.reset();
        rest.remove_prefix(end + 1);
      }
      if (got < chunk.size()) break;
    }
    if (std::ferror(in)) {
      std::fprintf(stderr, "%s: %s: read error: %s\n", kProgram,
                   name.empty() ? "standard input" : name.c_str(), std::strerror(errno));
      status_ = kBadData;
      return;
    }
    // A last line without a line end.
    if (line && line->started() && !line->End(false, where())) status_ = kBadData;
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
  LineBuffers buffers_;
  int status_ = kFine;
};

}  // namespace

int RunLines(const Options& options) {
  return Lines(options).Run();
}

}  // namespace vornak_cli
