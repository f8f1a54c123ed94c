// The scan for the first fault of a stretch of scrambled text, which strict
// decoding and the check of whole texts share; the rules of units that it
// follows are in units.hpp.
#ifndef VORNAK_FAULT_SCAN_HPP
#define VORNAK_FAULT_SCAN_HPP

#include <cstddef>
#include <optional>

#include "vornak/validate.hpp"

namespace Vornak::detail {

// The first fault among the m characters at `in`, which begin a unit: a
// character of neither table, or an escape symbol where the symbol after an
// escape belongs. An escape symbol at the end is no fault here; only the end
// of the text makes it one. With `escapes`, also counts the escape symbols
// before the fault (or in all m): each begins a unit of two characters.
std::optional<Fault> FindFaultInStretch(const char* in, std::size_t m,
                                        std::size_t* escapes = nullptr);

}  // namespace Vornak::detail

#endif  // VORNAK_FAULT_SCAN_HPP
