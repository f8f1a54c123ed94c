#include "generator.hpp"

namespace Vornak::detail {
namespace {
thread_local GeneratorState thread_generator{SeedFromTime(0), 0};
}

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
