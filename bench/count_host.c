/*
 * The host whose instructions bench/counts.sh counts under qemu-user: it
 * calls one of the exports CALLS times on SIZE random bytes (values 1..255,
 * so that the export sees all of them), or on their encoding, or both in
 * turn (a round trip: encode, then decode what it gave). Everything but
 * the calls (loading, the text, the first call's set-up) is alike for every
 * CALLS, so the difference between two runs is the calls' own.
 *
 * Usage: count_host encode|decode|round-trip SIZE CALLS [above|below]
 * The input, its encoding and the output lie in one block, in that order,
 * so that every run takes the same path through the exports; with `below`,
 * the output comes first, where a host's buffer allocated after the input
 * may lie, and the exports take the path that reads the text once.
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
  int decoding, round_trip, below;
  char *block, *plain, *scrambled, *out;
  if ((argc != 4 && argc != 5) ||
      (strcmp(argv[1], "encode") != 0 && strcmp(argv[1], "decode") != 0 &&
       strcmp(argv[1], "round-trip") != 0) ||
      (argc == 5 && strcmp(argv[4], "above") != 0 && strcmp(argv[4], "below") != 0)) {
    fprintf(stderr, "usage: count_host encode|decode|round-trip SIZE CALLS [above|below]\n");
    return 2;
  }
  below = argc == 5 && strcmp(argv[4], "below") == 0;
  round_trip = strcmp(argv[1], "round-trip") == 0;
  decoding = round_trip || strcmp(argv[1], "decode") == 0;
  size = (size_t)strtoul(argv[2], NULL, 10);
  calls = strtol(argv[3], NULL, 10);
  block = malloc(size + 1 + 2 * (2 * size + 1));
  if (block == NULL) return 1;
  if (below) {
    out = block;
    plain = out + 2 * size + 1;
    scrambled = plain + size + 1;
  } else {
    plain = block;
    scrambled = plain + size + 1;
    out = scrambled + 2 * size + 1;
  }
  for (i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    plain[i] = (char)(1 + (state >> 16) % 255);
  }
  plain[size] = '\0';
  encode(plain, scrambled);
  for (c = 0; c < calls; ++c) {
    if (round_trip) {
      encode(plain, scrambled);
      decode(scrambled, out);
    } else if (decoding) {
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
  free(block);
  return 0;
}
