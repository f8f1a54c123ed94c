/*
 * The host whose instructions bench/counts.sh counts under qemu-user: it
 * calls one of the exports CALLS times on SIZE random bytes (values 1..255,
 * so that the export sees all of them), or on their encoding. Everything but
 * the calls (loading, the text, the first call's set-up) is alike for every
 * CALLS, so the difference between two runs is the calls' own.
 *
 * Usage: count_host encode|decode SIZE CALLS
 * The input, its encoding and the output lie in one block, in that order,
 * so that every run takes the same path through the exports.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornak.h"

static volatile unsigned sink;

int main(int argc, char** argv) {
  unsigned state = 42;
  size_t size, i;
  long calls, c;
  int decoding;
  char *plain, *scrambled, *out;
  if (argc != 4 || (strcmp(argv[1], "encode") != 0 && strcmp(argv[1], "decode") != 0)) {
    fprintf(stderr, "usage: count_host encode|decode SIZE CALLS\n");
    return 2;
  }
  decoding = strcmp(argv[1], "decode") == 0;
  size = (size_t)strtoul(argv[2], NULL, 10);
  calls = strtol(argv[3], NULL, 10);
  plain = malloc(size + 1 + 2 * (2 * size + 1));
  if (plain == NULL) return 1;
  scrambled = plain + size + 1;
  out = scrambled + 2 * size + 1;
  for (i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    plain[i] = (char)(1 + (state >> 16) % 255);
  }
  plain[size] = '\0';
  encode(plain, scrambled);
  for (c = 0; c < calls; ++c) {
    if (decoding) {
      decode(scrambled, out);
    } else {
      encode(plain, out);
    }
    sink += (unsigned char)out[0];
  }
  if (decoding && calls > 0 && strcmp(out, plain) != 0) {
    fprintf(stderr, "count_host: the round trip failed\n");
    return 1;
  }
  free(plain);
  return 0;
}
