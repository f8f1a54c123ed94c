// The DLL in the Windows loader: loaded with LoadLibrary, its functions found
// by name and by ordinal, called with the host's own buffers from several
// threads (and in the i686 build from each 4-byte stack offset), and
// unloaded again. Runs under Wine in CI.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#if defined(__i386__)
#  include "stack_offset_call.h"
#endif

#include "vornak.h"

namespace {

using Export = void(WINAPI*)(const char*, char*);
using SizedEncode = decltype(&vornak_encode);
using SizedDecode = decltype(&vornak_decode);

int passed = 0;
int failed = 0;

#define CHECK(condition)                                                        \
  do {                                                                          \
    if (!(condition)) {                                                         \
      std::printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failed;                                                                 \
      return;                                                                   \
    }                                                                           \
  } while (0)

struct Module {
  HMODULE handle = nullptr;
  Export encode = nullptr;
  Export decode = nullptr;
  SizedEncode sized_encode = nullptr;
  SizedDecode sized_decode = nullptr;
};

Module module;

std::string Encode(const std::string& text) {
  std::vector<char> out(2 * text.size() + 1, '\x7F');
  module.encode(text.c_str(), out.data());
  return out.data();
}

std::string Decode(const std::string& text) {
  std::vector<char> out(text.size() + 1, '\x7F');
  module.decode(text.c_str(), out.data());
  return out.data();
}

std::string HighBytes() {
  std::string text;
  for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
  return text;
}

void Load() {
  module.handle = LoadLibraryA("vornak.dll");
  CHECK(module.handle != nullptr);
  FARPROC encode = GetProcAddress(module.handle, "encode");
  FARPROC decode = GetProcAddress(module.handle, "decode");
  CHECK(encode != nullptr && decode != nullptr);
  CHECK(GetProcAddress(module.handle, MAKEINTRESOURCEA(1)) == encode);
  CHECK(GetProcAddress(module.handle, MAKEINTRESOURCEA(2)) == decode);
  FARPROC sized_encode = GetProcAddress(module.handle, "vornak_encode");
  FARPROC sized_decode = GetProcAddress(module.handle, "vornak_decode");
  CHECK(sized_encode != nullptr && sized_decode != nullptr);
  CHECK(GetProcAddress(module.handle, MAKEINTRESOURCEA(3)) == sized_encode);
  CHECK(GetProcAddress(module.handle, MAKEINTRESOURCEA(4)) == sized_decode);
  CHECK(GetProcAddress(module.handle, MAKEINTRESOURCEA(5)) == nullptr);
  module.encode = reinterpret_cast<Export>(reinterpret_cast<void*>(encode));
  module.decode = reinterpret_cast<Export>(reinterpret_cast<void*>(decode));
  module.sized_encode = reinterpret_cast<SizedEncode>(reinterpret_cast<void*>(sized_encode));
  module.sized_decode = reinterpret_cast<SizedDecode>(reinterpret_cast<void*>(sized_decode));
  ++passed;
}

void Unload() {
  CHECK(FreeLibrary(module.handle));
  // Nothing may pin the DLL in the process.
  CHECK(GetModuleHandleA("vornak.dll") == nullptr);
  module = {};
  ++passed;
}

// Thread bodies take a Job; several threads start together on an event.
struct Job {
  HANDLE start;
  std::string text;
  std::string result;
  bool round_trip;
};

DWORD WINAPI RunJob(LPVOID argument) {
  Job& job = *static_cast<Job*>(argument);
  WaitForSingleObject(job.start, INFINITE);
  job.result = job.round_trip ? Decode(Encode(job.text)) : Encode(job.text);
  return 0;
}

std::vector<Job> RunTogether(const std::string& text, int count, bool round_trip) {
  HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<Job> jobs(count, Job{start, text, "", round_trip});
  std::vector<HANDLE> threads;
  for (Job& job : jobs) threads.push_back(CreateThread(nullptr, 0, RunJob, &job, 0, nullptr));
  SetEvent(start);
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  CloseHandle(start);
  return jobs;
}

void FirstCallsFromManyThreads() {
  // Run right after loading, so these are the first calls of this load.
  const std::string text = "first calls " + HighBytes();
  for (int i = 0; i < 2; ++i) {
    for (const Job& job : RunTogether(text, 16, i == 1)) {
      CHECK((i == 1 ? job.result : Decode(job.result)) == text);
    }
  }
  ++passed;
}

void RoundTrips() {
  const std::string texts[] = {"",        "a",         "Hello, World!",
                               " \t\r\n", HighBytes(), std::string(300, 'x') + HighBytes()};
  for (const std::string& text : texts) {
    const std::string scrambled = Encode(text);
    CHECK(scrambled.size() >= text.size() && scrambled.size() <= 2 * text.size());
    CHECK(Decode(scrambled) == text);
  }
  ++passed;
}

void WritesExactlyTheResultAndOneNul() {
  for (const std::string& text : {std::string(), std::string("canaries"), HighBytes()}) {
    std::vector<char> out(2 * text.size() + 64, '\x55');
    module.encode(text.c_str(), out.data());
    const std::size_t length = std::strlen(out.data());
    for (std::size_t i = length + 1; i < out.size(); ++i) CHECK(out[i] == '\x55');
    std::vector<char> back(length + 64, '\x55');
    module.decode(out.data(), back.data());
    CHECK(std::string(back.data()) == text);
    for (std::size_t i = text.size() + 1; i < back.size(); ++i) CHECK(back[i] == '\x55');
  }
  ++passed;
}

void InAndOutMayOverlap() {
  const std::string text = "overlap " + HighBytes();
  const std::size_t n = text.size();
  for (std::size_t shift : {std::size_t{0}, std::size_t{1}, n / 2, n}) {
    std::vector<char> buffer(2 * n + 1 + shift);
    std::memcpy(buffer.data() + shift, text.c_str(), n + 1);
    module.encode(buffer.data() + shift, buffer.data());
    const std::string scrambled = buffer.data();
    CHECK(Decode(scrambled) == text);
    std::memcpy(buffer.data(), text.c_str(), n + 1);
    module.encode(buffer.data(), buffer.data() + shift);
    CHECK(Decode(buffer.data() + shift) == text);
    std::memcpy(buffer.data() + shift, scrambled.c_str(), scrambled.size() + 1);
    module.decode(buffer.data() + shift, buffer.data());
    CHECK(std::string(buffer.data()) == text);
  }
  ++passed;
}

void DecodeOfGarbageStaysInItsBuffer() {
  unsigned state = 2024;
  for (int round = 0; round < 2000; ++round) {
    state = state * 1103515245u + 12345u;
    std::string garbage((state >> 16) % 64, '\0');
    for (char& c : garbage) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(1 + (state >> 16) % 255);
    }
    std::vector<char> out(garbage.size() + 17, '\x55');
    module.decode(garbage.c_str(), out.data());
    for (std::size_t i = garbage.size() + 1; i < out.size(); ++i) CHECK(out[i] == '\x55');
  }
  ++passed;
}

void ManyCallsInARow() {
  // A calling-convention mismatch leaves 8 to 24 bytes on the stack per
  // call: the stack overflows long before the loop ends, or the locals go
  // wrong.
  const std::string text = "calling convention";
  const std::string scrambled = Encode(text);
  char out[64];
  std::size_t size = 0;
  for (int i = 0; i < 300000; ++i) {
    module.decode(scrambled.c_str(), out);
    module.encode(text.c_str(), out);
    size = module.sized_decode(scrambled.data(), scrambled.size(), out, sizeof out, VORNAK_STRICT,
                               nullptr);
    size = module.sized_encode(text.data(), text.size(), out, sizeof out);
  }
  CHECK(size < sizeof out);
  out[size] = '\0';
  CHECK(Decode(out) == text);
  ++passed;
}

// The sized functions with bytes of every value, NULs included: the size
// asked for with no buffer, the result in exactly that room, nothing with
// one byte less, and nothing written past the room either way. The other
// functions read what they write where the bytes hold no NUL.
std::string EncodeSized(const std::string& text, std::size_t extra_room) {
  const std::size_t size = module.sized_encode(text.data(), text.size(), nullptr, 0);
  std::vector<char> out(size + extra_room + 16, '\x55');
  if (size > 0) {
    if (module.sized_encode(text.data(), text.size(), out.data(), size - 1) != size) return "?";
    for (char c : out) {
      if (c != '\x55') return "?";
    }
  }
  if (module.sized_encode(text.data(), text.size(), out.data(), size + extra_room) != size) {
    return "?";
  }
  for (std::size_t i = size; i < out.size(); ++i) {
    if (out[i] != '\x55') return "?";
  }
  return std::string(out.data(), size);
}

std::string DecodeSized(const std::string& text, unsigned flags, vornak_fault& fault) {
  const std::size_t size = module.sized_decode(text.data(), text.size(), nullptr, 0, flags, &fault);
  std::vector<char> out(size + 16, '\x55');
  if (size > 0 &&
      module.sized_decode(text.data(), text.size(), out.data(), size - 1, flags, &fault) != size) {
    return "?";
  }
  for (char c : out) {
    if (c != '\x55') return "?";
  }
  if (module.sized_decode(text.data(), text.size(), out.data(), size, flags, &fault) != size) {
    return "?";
  }
  for (std::size_t i = size; i < out.size(); ++i) {
    if (out[i] != '\x55') return "?";
  }
  return std::string(out.data(), size);
}

void SizedRoundTripsOfAnyBytes() {
  std::string all_bytes(1, '\0');
  all_bytes += HighBytes();
  unsigned state = 5;
  std::string long_bytes(9000, '\0');
  for (char& c : long_bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  for (const std::string& text : {std::string(), std::string("a\0b", 3), all_bytes, long_bytes}) {
    for (std::size_t extra_room : {std::size_t{0}, 2 * text.size()}) {
      const std::string scrambled = EncodeSized(text, extra_room);
      for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
        vornak_fault fault{1, 1};
        CHECK(DecodeSized(scrambled, flags, fault) == text);
        CHECK(fault.kind == VORNAK_FAULT_NONE && fault.offset == 0);
      }
    }
  }
  const std::string text = HighBytes();
  CHECK(Decode(EncodeSized(text, 0)) == text);
  vornak_fault fault;
  CHECK(DecodeSized(Encode(text), VORNAK_STRICT, fault) == text);
  ++passed;
}

void SizedFaults() {
  // '!' is an escape symbol, '#' another, 0x01 a character of neither table.
  const struct {
    const char* text;
    std::size_t offset;
    int kind;
    std::size_t strict_size;
    std::size_t lenient_size;  // a unit a symbol, or an escape symbol and the character after it
  } cases[] = {
      {"A!#A", 2, VORNAK_FAULT_ESCAPE_AFTER_ESCAPE, 1, 3},
      {"AB\x01", 2, VORNAK_FAULT_FOREIGN_CHARACTER, 2, 3},
      {"A!\x01", 2, VORNAK_FAULT_FOREIGN_CHARACTER, 1, 2},
      {"AB!", 2, VORNAK_FAULT_MISSING_SYMBOL, 2, 3},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    vornak_fault fault{};
    const std::string strict = DecodeSized(text, VORNAK_STRICT, fault);
    CHECK(strict.size() == c.strict_size);
    CHECK(fault.offset == c.offset && fault.kind == c.kind);
    // Lenient decoding reports the fault too, and decodes as decode() does.
    fault = vornak_fault{};
    const std::string lenient = DecodeSized(text, VORNAK_LENIENT, fault);
    CHECK(fault.offset == c.offset && fault.kind == c.kind);
    CHECK(lenient.size() == c.lenient_size && lenient.compare(0, strict.size(), strict) == 0);
    CHECK(lenient.substr(0, lenient.find('\0')) == Decode(text));
  }
  ++passed;
}

#if defined(__i386__)
// Both exports from each 4-byte stack offset (see stack_offset_call.h).
void EveryStackOffset() {
  CHECK(EveryEntryOffsetReached());

  // Short texts and texts long enough for the block loops of every kernel.
  unsigned state = 9;
  for (std::size_t length : {16u, 31u, 200u, 333u, 1000u, 4099u}) {
    std::string text(length, '\0');
    for (char& c : text) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(1 + (state >> 16) % 255);
    }
    for (unsigned offset = 0; offset < 16; offset += 4) {
      std::vector<char> scrambled(2 * length + 1, '\x7F');
      CallWithStackAt(module.encode, text.c_str(), scrambled.data(), offset);
      CHECK(Decode(scrambled.data()) == text);
      std::vector<char> back(std::strlen(scrambled.data()) + 1, '\x7F');
      CallWithStackAt(module.decode, scrambled.data(), back.data(), offset);
      CHECK(std::string(back.data()) == text);
    }
  }
  ++passed;
}
#endif

void SameSecondSameTextOnEveryThread() {
  // One generator per thread: draws on one thread do not disturb another.
  const std::string text = HighBytes() + HighBytes();
  for (;;) {
    const std::time_t before = std::time(nullptr);
    const std::vector<Job> jobs = RunTogether(text, 8, false);
    if (std::time(nullptr) != before) continue;
    for (const Job& job : jobs) CHECK(job.result == jobs[0].result);
    break;
  }
  ++passed;
}

void HostGeneratorUndisturbed() {
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  Encode(HighBytes());
  CHECK(std::rand() == expected);
  ++passed;
}

}  // namespace

int main() {
  // Twice, so that the second load starts from a freshly created table.
  for (int load = 0; load < 2; ++load) {
    Load();
    if (module.handle == nullptr) break;
    FirstCallsFromManyThreads();
    RoundTrips();
    WritesExactlyTheResultAndOneNul();
    InAndOutMayOverlap();
    DecodeOfGarbageStaysInItsBuffer();
    ManyCallsInARow();
    SizedRoundTripsOfAnyBytes();
    SizedFaults();
#if defined(__i386__)
    EveryStackOffset();
#endif
    SameSecondSameTextOnEveryThread();
    HostGeneratorUndisturbed();
    Unload();
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
