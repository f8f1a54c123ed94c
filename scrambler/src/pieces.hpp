// Stretches of a scrambled text that decode on their own, for the piecewise
// decoder and for decoding on several threads.
//
// A character that is not an escape symbol always ends a unit: it is a unit
// of its own or the low symbol of one. So right after such a character, and
// after every second escape symbol of a run that starts there, a new unit
// begins; a stretch can be cut at any such place without looking further
// back than the run.
#ifndef VORNAK_PIECES_HPP
#define VORNAK_PIECES_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vornak/validate.hpp"

namespace Vornak::detail {

// Of the m characters at `in`, which begin a unit, how many form whole units
// that a later character cannot change: all of them, or one less when they
// end in an escape symbol that begins a unit (an odd run of them).
std::size_t WholeUnits(const char* in, std::size_t m);

// The first fault among the m characters at `in`, which begin a unit: a
// character of neither table, or an escape symbol where the symbol after an
// escape belongs. An escape symbol at the end is no fault here; only the end
// of the text makes it one. With `escapes`, also counts the escape symbols
// before the fault (or in all m): each begins a unit of two characters.
std::optional<Fault> FindFaultInStretch(const char* in, std::size_t m,
                                        std::size_t* escapes = nullptr);

// The byte of a unit made of an escape symbol that ends the text, whose low
// symbol is the character before it (none: value 0).
char FinalEscapeByte(char escape, std::optional<char> before, std::uint64_t position);

// Moves `n` decoded bytes from the keystream at position `from` to the one at
// `to`: for a stretch decoded before its position in the text was known.
void MoveKeystream(char* bytes, std::size_t n, std::uint64_t from, std::uint64_t to);

}  // namespace Vornak::detail

#endif  // VORNAK_PIECES_HPP
