#include "vornak/piecewise.hpp"

#include <algorithm>

#include "format/fault_scan.hpp"
#include "format/generator.hpp"
#include "format/keystream.hpp"
#include "format/tables.hpp"
#include "format/units.hpp"
#include "kernels/kernels.hpp"

namespace Vornak {

Encoder::Encoder() : seed_(detail::SeedFromTime(detail::CalendarSeconds())) {}

std::size_t Encoder::Update(const char* in, std::size_t n, char* out) {
  // One draw per byte from the seed on, so the draw index is the position.
  detail::GeneratorState generator{seed_, position_};
  detail::Keystream keystream(position_);
  const std::size_t written = detail::ActiveKernel().encode(
      reinterpret_cast<const unsigned char*>(in), n, out, generator, keystream);
  // The generator above is local, so this step alone makes the next piece continue both the draws
  // and the keystream.
  position_ += n;
  return written;
}

std::size_t EncodedSize(const char* in, std::size_t n, std::uint64_t position) {
  return n + detail::ActiveKernel().count_escapes(reinterpret_cast<const unsigned char*>(in), n,
                                                  detail::Keystream(position).index());
}

TextPoint FindTextPoint(const char* piece, std::size_t m, std::size_t near,
                        const TextPoint& start) {
  // A cut never splits a unit: near 5 inside a unit that starts at 4 gives cut 4, and before
  // becomes piece[3].
  const std::size_t cut = detail::UnitStartAtOrBefore(piece, std::min(near, m));
  TextPoint point;
  point.offset = start.offset + cut;
  point.position = start.position + detail::CountUnits(piece, cut);
  point.before = cut > 0 ? std::optional<char>(piece[cut - 1]) : start.before;
  return point;
}

Decoder::Decoder(Validation validation, const TextPoint& start)
    : validation_(validation),
      characters_(start.offset),
      position_(start.position),
      previous_(start.before) {
  detail::EnsureSymbolTables();
}

void Decoder::Stop(std::uint64_t offset, FaultKind kind, char character) {
  fault_ = TextFault{offset, kind, character};
}

std::size_t Decoder::Update(const char* in, std::size_t m, char* out) {
  if (fault_ || m == 0) return 0;
  const bool strict = validation_ == Validation::kStrict;
  std::size_t written = 0;
  std::size_t start = 0;  // where the units of this piece begin
  if (held_) {
    // The escape symbol from the last piece and its low symbol, the first
    // character here (which, when lenient, may be an escape symbol too).
    const char unit[2] = {*held_, in[0]};
    if (strict) {
      if (const auto fault = detail::FindFaultInStretch(unit, 2)) {
        // The held character is a known escape symbol, so the fault is at in[0]. The count
        // includes the held one: after 10 characters, the offset is 10.
        Stop(characters_, fault->kind, in[0]);
        return 0;
      }
    }
    detail::Keystream keystream(position_);
    written = detail::ActiveKernel().decode(unit, 2, reinterpret_cast<unsigned char*>(out),
                                            keystream, false);
    position_ += written;
    held_.reset();
    start = 1;
  }

  const char* stretch = in + start;
  std::size_t length = m - start;
  std::optional<Fault> fault;
  if (strict) {
    fault = detail::FindFaultInStretch(stretch, length);
    if (fault) length = detail::UnitsEndBeforeFault(stretch, fault->position);
  }
  // Without a fault, a symbol followed by an escape symbol has length 2 but whole 1: one byte is
  // written and the second character is held.
  const std::size_t whole = fault ? length : detail::UnitStartAtOrBefore(stretch, length);
  detail::Keystream keystream(position_);
  const std::size_t units = detail::ActiveKernel().decode(
      stretch, whole, reinterpret_cast<unsigned char*>(out + written), keystream, false);
  position_ += units;
  written += units;

  if (fault) {
    Stop(characters_ + start + fault->position, fault->kind, stretch[fault->position]);
  } else if (whole < length) {
    held_ = in[m - 1];
    if (m >= 2) previous_ = in[m - 2];  // else the one kept from the last piece
  } else {
    previous_ = in[m - 1];
  }
  characters_ += m;
  return written;
}

std::size_t Decoder::Finish(char* out) {
  if (fault_ || !held_) return 0;
  if (validation_ == Validation::kStrict) {
    Stop(characters_ - 1, FaultKind::kMissingSymbol, *held_);
    return 0;
  }
  // The keystream position is the one before the increment, since this unit has not been counted
  // yet.
  out[0] = detail::FinalEscapeByte(*held_, previous_, position_++);
  held_.reset();
  return 1;
}

}  // namespace Vornak
