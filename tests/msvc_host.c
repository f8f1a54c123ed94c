/*
 * A host as Microsoft's compiler builds it, for the i686 DLL: built by clang
 * for the MSVC target, whose code keeps the stack aligned to 4 bytes only,
 * with no C runtime and the Windows API declared by hand. It calls both
 * exports with the stack at each 4-byte offset from 16 and round-trips texts
 * short and long enough for every kernel's paths. Prints its result; a crash
 * prints nothing.
 */
#include "stack_offset_call.h"

typedef void* HANDLE;
typedef StackOffsetTarget Export;

__declspec(dllimport) HANDLE __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(HANDLE module, const char* name);
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned status);

static char text[4100];
static char scrambled[2 * sizeof text];
static char back[sizeof text];

static void Say(const char* message, unsigned long size) {
  unsigned long written;
  WriteFile(GetStdHandle((unsigned long)-11), message, size, &written, 0);
}

void __stdcall Start(void) {
  static const unsigned lengths[] = {16, 31, 200, 333, 1000, 4099};
  HANDLE module = LoadLibraryA("vornak.dll");
  Export encode, decode;
  unsigned state = 1, i, k, offset, wrong = 0;
  if (module == 0) {
    Say("vornak.dll does not load\n", 25);
    ExitProcess(1);
  }
  encode = (Export)GetProcAddress(module, "encode");
  decode = (Export)GetProcAddress(module, "decode");
  for (k = 0; k < sizeof lengths / sizeof lengths[0]; ++k) {
    const unsigned n = lengths[k];
    for (i = 0; i < n; ++i) {
      state = state * 1103515245u + 12345u;
      text[i] = (char)(1 + (state >> 16) % 255);
    }
    text[n] = '\0';
    for (offset = 0; offset < 16; offset += 4) {
      CallWithStackAt(encode, text, scrambled, offset);
      CallWithStackAt(decode, scrambled, back, offset);
      for (i = 0; i <= n && back[i] == text[i]; ++i) {
      }
      wrong += i <= n;
    }
  }
  if (!EveryEntryOffsetReached()) {
    Say("the stack offsets were not all reached\n", 39);
    ExitProcess(1);
  }
  if (wrong != 0) {
    Say("round trips failed\n", 19);
    ExitProcess(1);
  }
  Say("all four stack offsets: round trips pass\n", 41);
  ExitProcess(0);
}
