// The escape-group generator's state is per thread under MinGW's thread model
// too: what one thread stores, another never sees. Uses Windows threads, as
// the DLL's hosts do.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "format/generator.hpp"

namespace {

struct Probe {
  HANDLE stored;  // set once this thread has stored its state
  HANDLE go;      // set once both threads have stored
  std::uint32_t seed;
  bool kept = false;
};

DWORD WINAPI Run(LPVOID argument) {
  Probe& probe = *static_cast<Probe*>(argument);
  Vornak::detail::StoreThreadGenerator({probe.seed, probe.seed * 3u});
  SetEvent(probe.stored);
  WaitForSingleObject(probe.go, INFINITE);
  const Vornak::detail::GeneratorState state = Vornak::detail::LoadThreadGenerator();
  probe.kept = state.seed == probe.seed && state.index == probe.seed * 3u;
  return 0;
}

}  // namespace

int main() {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Probe probes[8];
  HANDLE threads[8];
  for (int i = 0; i < 8; ++i) {
    probes[i].stored = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    probes[i].go = go;
    probes[i].seed = 1000u + static_cast<std::uint32_t>(i);
    threads[i] = CreateThread(nullptr, 0, Run, &probes[i], 0, nullptr);
  }
  for (Probe& probe : probes) WaitForSingleObject(probe.stored, INFINITE);
  SetEvent(go);
  WaitForMultipleObjects(8, threads, TRUE, INFINITE);
  int kept = 0;
  for (const Probe& probe : probes) kept += probe.kept;
  std::printf("%d passed, %d failed\n", kept, 8 - kept);
  return kept == 8 ? EXIT_SUCCESS : EXIT_FAILURE;
}
