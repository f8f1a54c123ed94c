#include "generator.hpp"

namespace Vornak::detail {
namespace {
// Where the platform has it, the initial-exec model: a shared library's
// per-thread state is then one load away instead of a __tls_get_addr call.
// Sixteen bytes fit the static TLS space that loaders keep for such
// libraries, also when one is loaded with dlopen.
#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((tls_model("initial-exec")))
#endif
thread_local GeneratorState thread_generator{SeedFromTime(0), 0};
}  // namespace

void ReseedThreadGenerator() {
  thread_generator = {SeedFromTime(std::time(nullptr)), 0};
}

GeneratorState LoadThreadGenerator() {
  return thread_generator;
}

void StoreThreadGenerator(GeneratorState state) {
  thread_generator = state;
}

}  // namespace Vornak::detail
