/* A C host built with pkg-config against the installed shared library. */
#include <stdio.h>
#include <string.h>

#include "vornak.h"

int main(void) {
  char out[2 * 6 + 1];
  char back[sizeof out];
  encode("pkgcfg", out);
  decode(out, back);
  if (strcmp(back, "pkgcfg") != 0) return 1;
  puts("pkg-config consumer: ok");
  return 0;
}
