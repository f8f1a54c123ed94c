#include "format/generator.hpp"

#include <limits>

#ifdef _WIN32
#  include <windows.h>
#endif

namespace Vornak::detail {

VORNAK_THREAD_STATE GeneratorState thread_generator{SeedFromTime(0), 0};
VORNAK_THREAD_STATE SeedOfSecond last_seed{std::numeric_limits<std::time_t>::min(), 0, {}};
static_assert(sizeof(GeneratorState) + sizeof(SeedOfSecond) <= 72,
              "the per-thread state grew: check that it still fits the static TLS space");

#ifdef _WIN32
std::time_t CalendarSeconds() {
  // The system's clock rather than the C runtime's time(), which costs a
  // great deal more under some runtimes; both count the same seconds, so
  // every build seeds alike within one second.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime);
  constexpr std::int64_t kTicksTo1970 = 116444736000000000;  // 100 ns ticks from 1601
  return static_cast<std::time_t>((ticks - kTicksTo1970) / 10000000);
}
#endif

void EnterSecond(std::time_t second) {
  SeedOfSecond& last = last_seed;
  last.second = second;
  last.seed = SeedFromTime(second);
  for (std::size_t i = 0; i < kCachedDraws; ++i) {
    last.draws[i] = static_cast<std::uint8_t>(EscapeGroupDraw(last.seed, i));
  }
}

GeneratorState LoadThreadGenerator() {
  return thread_generator;
}

void StoreThreadGenerator(GeneratorState state) {
  thread_generator = state;
}

}  // namespace Vornak::detail
