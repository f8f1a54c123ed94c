#include "format/generator.hpp"

#include <limits>

#ifdef _WIN32
#  include <windows.h>
#endif

namespace Vornak::detail {
namespace {
// Where the platform has it, the initial-exec model: a shared library's
// per-thread state is then one load away instead of a __tls_get_addr call.
// With the seed below it takes 72 bytes (on 64-bit systems), which fit the
// static TLS space that loaders keep for such libraries, also when one is
// loaded with dlopen.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((tls_model("initial-exec")))
#endif
thread_local GeneratorState thread_generator{SeedFromTime(0), 0};

// The seed of the second last seen on this thread, and its first draws:
// calls come many to a second, and the hashes then stay off their path.
struct SeedOfSecond {
  std::time_t second;
  std::uint32_t seed;
  std::uint8_t draws[kCachedDraws];
};
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((tls_model("initial-exec")))
#endif
thread_local SeedOfSecond last_seed{std::numeric_limits<std::time_t>::min(), 0, {}};
static_assert(sizeof(GeneratorState) + sizeof(SeedOfSecond) <= 72,
              "the per-thread state grew: check that it still fits the static TLS space");
}  // namespace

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

GeneratorState& ReseedThreadGenerator() {
  const std::time_t now = CalendarSeconds();
  SeedOfSecond& last = last_seed;
  if (now != last.second) {
    last.second = now;
    last.seed = SeedFromTime(now);
    for (std::size_t i = 0; i < kCachedDraws; ++i) {
      last.draws[i] = static_cast<std::uint8_t>(EscapeGroupDraw(last.seed, i));
    }
  }
  thread_generator = {last.seed, 0, last.draws};
  return thread_generator;
}

GeneratorState LoadThreadGenerator() {
  return thread_generator;
}

void StoreThreadGenerator(GeneratorState state) {
  thread_generator = state;
}

}  // namespace Vornak::detail
