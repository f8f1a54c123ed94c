/* A C host built with pkg-config against the installed shared library:
 * the NUL-terminated functions and the sized ones. */
#include <stdio.h>
#include <string.h>

#include "vornak.h"

int main(void) {
  char out[2 * 6 + 1];
  char back[sizeof out];
  static const char bytes[] = {'p', 'k', 'g', '\0', 'c', 'f', 'g'};
  char sized[2 * sizeof bytes];
  unsigned char sized_back[sizeof bytes];
  vornak_fault fault;
  size_t size;
  encode("pkgcfg", out);
  decode(out, back);
  if (strcmp(back, "pkgcfg") != 0) return 1;
  size = vornak_encode(bytes, sizeof bytes, sized, sizeof sized);
  if (size > sizeof sized || vornak_encode(bytes, sizeof bytes, NULL, 0) != size) return 1;
  if (vornak_decode(sized, size, sized_back, sizeof sized_back, VORNAK_STRICT, &fault) !=
          sizeof bytes ||
      fault.kind != VORNAK_FAULT_NONE || memcmp(sized_back, bytes, sizeof bytes) != 0) {
    return 1;
  }
  puts("pkg-config consumer: ok");
  return 0;
}
