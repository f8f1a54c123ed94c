/* A small host: scrambles each argument (or a sample with a NUL in it) and
 * reads it back, through the functions with sizes and through the first
 * functions, which take NUL-terminated texts; then shows a malformed text's
 * fault. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornak.h"

static int round_trip(const char* bytes, size_t size) {
  size_t needed = vornak_encode(bytes, size, NULL, 0); /* the room it needs */
  char* scrambled = needed == VORNAK_ERROR ? NULL : malloc(needed + 1);
  unsigned char* restored = malloc(size + 1); /* + 1: malloc(0) may give NULL */
  int same = 0;
  if (scrambled != NULL && restored != NULL) {
    vornak_encode(bytes, size, scrambled, needed); /* returns needed again */
    vornak_fault fault;
    size_t n = vornak_decode(scrambled, needed, restored, size, VORNAK_STRICT, &fault);
    printf("%zu bytes -> %.*s\n", size, (int)needed, scrambled); /* no NUL written */
    same = fault.kind == VORNAK_FAULT_NONE && n == size && memcmp(bytes, restored, size) == 0;
  } else {
    fprintf(stderr, "vornak-host: out of memory\n");
  }
  free(scrambled);
  free(restored);
  return same;
}

static int classic_round_trip(const char* text) {
  char* scrambled = malloc(2 * strlen(text) + 1); /* each byte: one or two characters */
  char* restored = malloc(2 * strlen(text) + 1);  /* at least strlen(scrambled) + 1 */
  int same = 0;
  if (scrambled != NULL && restored != NULL) {
    encode(text, scrambled);
    decode(scrambled, restored);
    printf("text:      %s\nscrambled: %s\nrestored:  %s\n", text, scrambled, restored);
    same = strcmp(text, restored) == 0;
  } else {
    fprintf(stderr, "vornak-host: out of memory\n");
  }
  free(scrambled);
  free(restored);
  return same;
}

static int shows_fault(void) {
  const char damaged[] = "y*Y:0!N#o~"; /* "hello", then a character of neither table */
  unsigned char out[sizeof damaged];
  vornak_fault fault;
  size_t n = vornak_decode(damaged, strlen(damaged), out, sizeof out, VORNAK_STRICT, &fault);
  printf("malformed at %zu (kind %d), %zu bytes before it\n", fault.offset, fault.kind, n);
  return fault.kind == VORNAK_FAULT_FOREIGN_CHARACTER && fault.offset == 9;
}

int main(int argc, char** argv) {
  int ok = 1;
  if (argc < 2) {
    const char sample[] = "key\0value \xC3\xA9t\xC3\xA9"; /* any bytes */
    ok = round_trip(sample, sizeof sample - 1) && classic_round_trip("Hello, Vornak! 0123456789");
  }
  for (int i = 1; i < argc; ++i) {
    ok &= round_trip(argv[i], strlen(argv[i]));
    ok &= classic_round_trip(argv[i]);
  }
  ok &= shows_fault();
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
