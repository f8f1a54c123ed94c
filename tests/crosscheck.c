/*
 * Applies encode or decode to texts given one per line, in hex, on standard
 * input, and prints each result in hex. Built for every platform, so that one
 * platform's output can be fed to another's.
 * Usage: vornak_crosscheck encode|decode < texts.hex
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vornak.h"

static int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int main(int argc, char** argv) {
  if (argc != 2 || (strcmp(argv[1], "encode") != 0 && strcmp(argv[1], "decode") != 0)) {
    fprintf(stderr, "usage: vornak_crosscheck encode|decode < texts.hex\n");
    return 2;
  }
  const int encoding = strcmp(argv[1], "encode") == 0;
  static char line[1 << 16];
  static char text[1 << 15];
  static char result[1 << 16];
  while (fgets(line, sizeof line, stdin) != NULL) {
    size_t n = 0;
    for (const char* p = line; hex_value(p[0]) >= 0 && hex_value(p[1]) >= 0; p += 2) {
      text[n++] = (char)(hex_value(p[0]) * 16 + hex_value(p[1]));
    }
    text[n] = '\0';
    if (encoding) {
      encode(text, result);
    } else {
      decode(text, result);
    }
    for (const char* p = result; *p != '\0'; ++p) printf("%02x", (unsigned char)*p);
    printf("\n");
  }
  return ferror(stdin) || fflush(stdout) != 0 ? 1 : 0;
}
