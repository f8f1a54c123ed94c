/*
 * A Windows host built as Visual Studio builds one (MSVC's ABI, linked
 * against vornak.lib, 32-bit with /safeseh), but with no C runtime, so that
 * clang and lld-link make it on Linux. It calls encode and decode through
 * the import library and round-trips a table of texts.
 */
#include "vornak.h"

typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) Handle __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(Handle module, const char* name);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)
#define LONG_TEXT 1500

/* Static, so that no frame needs a stack probe (__chkstk is in the C runtime). */
static char long_text[LONG_TEXT + 1];
static char scrambled[2 * LONG_TEXT + 1];
static char restored[2 * LONG_TEXT + 1];

static unsigned long length(const char* s) {
  unsigned long n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

static void say(const char* text) {
  unsigned long written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length(text), &written, 0);
}

static int same(const char* a, const char* b) {
  unsigned long i = 0;
  for (; a[i] != '\0' && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

/* Encodes and decodes one text; the scrambled form must be printable ASCII of
   n to 2n characters. */
static int round_trip(const char* text) {
  unsigned long n = length(text), m, i;
  encode(text, scrambled);
  m = length(scrambled);
  if (m < n || m > 2 * n) return 0;
  for (i = 0; i < m; ++i) {
    if (scrambled[i] < '!' || scrambled[i] > '~') return 0;
  }
  decode(scrambled, restored);
  return same(text, restored);
}

void HostStart(void) {
  static const char* const texts[] = {
      "",
      "a",
      "Hello, Vornak!",
      "db-password-hint",
      "\x7f\x80\xc3\xa9t\xc3\xa9\xff",
      "line one\r\nline two\ttabbed",
      "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./",
  };
  unsigned long i;
  int failed = 0;
  for (i = 0; i < LONG_TEXT; ++i) long_text[i] = (char)(1 + i % 255); /* every byte but NUL */
  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) failed |= !round_trip(texts[i]);
  failed |= !round_trip(long_text);
  /* What the import library bound must be what the DLL exports under the names. */
  {
    Handle dll = GetModuleHandleA("vornak.dll");
    failed |= dll == 0 || GetProcAddress(dll, "encode") != (void*)encode ||
              GetProcAddress(dll, "decode") != (void*)decode;
  }
  say(failed ? "msvc host: FAILED\n" : "msvc host: every text round-trips\n");
  ExitProcess(failed ? 1u : 0u);
}
