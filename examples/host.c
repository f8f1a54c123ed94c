/* A small host: scrambles each argument (or a sample text) and reads it back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornak.h"

static int round_trip(const char* text) {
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

int main(int argc, char** argv) {
  int ok = 1;
  if (argc < 2) {
    ok = round_trip("Hello, Vornak! 0123456789 \xC3\xA9t\xC3\xA9");
  }
  for (int i = 1; i < argc; ++i) ok &= round_trip(argv[i]);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
