/*
 * Times the two exports as a host sees them: the library loaded at run time
 * (LoadLibrary on Windows, dlopen elsewhere), 16-byte calls and 64 KiB and
 * 1 MiB texts in both directions, and one read of the calendar clock that
 * the exports read on every call. The same source builds for Linux and for
 * both DLLs, so that the figures compare. bench/windows.sh runs it.
 *
 * Usage: timing_host LIBRARY
 * Prints one figure a line: name, value, unit. Each value is the median of
 * several batches, each long enough for the clock.
 */
#ifndef _WIN32
#  define _POSIX_C_SOURCE 200809L /* clock_gettime */
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#  include <windows.h>
typedef void(WINAPI* Export)(const char*, char*);
#else
#  include <dlfcn.h>
#  include <time.h>
typedef void (*Export)(const char*, char*);
#endif

enum { kBatches = 7 };
static const double kBatchSeconds = 0.02;

static Export encode_fn;
static Export decode_fn;
static volatile unsigned sink;

#ifdef _WIN32
static double Now(void) {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}

static void ReadCalendarClock(void) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  sink += now.dwLowDateTime;
}

static int Load(const char* path) {
  HMODULE module = LoadLibraryA(path);
  if (module == NULL) return 0;
  FARPROC encode_proc = GetProcAddress(module, "encode");
  FARPROC decode_proc = GetProcAddress(module, "decode");
  if (encode_proc == NULL || decode_proc == NULL) return 0;
  /* FARPROC stands for any export: copied, not cast, into the true type. */
  memcpy(&encode_fn, &encode_proc, sizeof encode_fn);
  memcpy(&decode_fn, &decode_proc, sizeof decode_fn);
  return 1;
}
#else
static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

static void ReadCalendarClock(void) {
  sink += (unsigned)time(NULL);
}

static int Load(const char* path) {
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) return 0;
  /* The object-to-function cast that POSIX guarantees for dlsym. */
  *(void**)&encode_fn = dlsym(module, "encode");
  *(void**)&decode_fn = dlsym(module, "decode");
  return encode_fn != NULL && decode_fn != NULL;
}
#endif

/* One timed job: `calls` calls of `fn` from `in` into `out`, or clock reads
 * where fn is NULL. */
struct Job {
  Export fn;
  const char* in;
  char* out;
};

static double Run(const struct Job* job, long calls) {
  long i;
  const double start = Now();
  for (i = 0; i < calls; ++i) {
    if (job->fn != NULL) {
      job->fn(job->in, job->out);
      sink += (unsigned char)job->out[0];
    } else {
      ReadCalendarClock();
    }
  }
  return Now() - start;
}

static int CompareDoubles(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Seconds per call: the median of kBatches batches of kBatchSeconds each. */
static double SecondsPerCall(const struct Job* job) {
  double seconds[kBatches];
  long calls = 1;
  int b;
  Run(job, 1); /* warm: first use, caches, pages */
  while (Run(job, calls) < kBatchSeconds / 4) calls *= 2;
  calls = (long)((double)calls * kBatchSeconds / Run(job, calls)) + 1;
  for (b = 0; b < kBatches; ++b) seconds[b] = Run(job, calls) / (double)calls;
  qsort(seconds, kBatches, sizeof seconds[0], CompareDoubles);
  return seconds[kBatches / 2];
}

/* Random bytes 1..255 (no NUL, so that the exports see all of them). */
static char* Plaintext(size_t size) {
  char* text = malloc(size + 1);
  unsigned state = 42;
  size_t i;
  if (text == NULL) return NULL;
  for (i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    text[i] = (char)(1 + (state >> 16) % 255);
  }
  text[size] = '\0';
  return text;
}

static int Measure(size_t size, const char* label) {
  char* plain = Plaintext(size);
  char* scrambled = malloc(2 * size + 1);
  char* back = malloc(2 * size + 1);
  struct Job job;
  double encode_seconds, decode_seconds;
  if (plain == NULL || scrambled == NULL || back == NULL) return 0;
  encode_fn(plain, scrambled);
  decode_fn(scrambled, back);
  if (strcmp(back, plain) != 0) {
    fprintf(stderr, "timing_host: %s: the round trip failed\n", label);
    return 0;
  }
  job.fn = encode_fn;
  job.in = plain;
  job.out = scrambled;
  encode_seconds = SecondsPerCall(&job);
  job.fn = decode_fn;
  job.in = scrambled;
  job.out = back;
  decode_seconds = SecondsPerCall(&job);
  if (size <= 64) {
    printf("encode_%s %.1f ns\n", label, encode_seconds * 1e9);
    printf("decode_%s %.1f ns\n", label, decode_seconds * 1e9);
  } else {
    printf("encode_%s %.1f MB/s\n", label, (double)size / encode_seconds * 1e-6);
    printf("decode_%s %.1f MB/s\n", label, (double)size / decode_seconds * 1e-6);
  }
  free(plain);
  free(scrambled);
  free(back);
  return 1;
}

int main(int argc, char** argv) {
  struct Job clock_job = {NULL, NULL, NULL};
  if (argc != 2) {
    fprintf(stderr, "usage: timing_host LIBRARY\n");
    return 2;
  }
  if (!Load(argv[1])) {
    fprintf(stderr, "timing_host: %s: cannot load it or find encode and decode\n", argv[1]);
    return 1;
  }
  if (!Measure(16, "16") || !Measure(64 << 10, "64k") || !Measure(1 << 20, "1m")) return 1;
  printf("clock %.1f ns\n", SecondsPerCall(&clock_job) * 1e9);
  return 0;
}
