/* First calls in a fresh process: loads the library given on the command
 * line, starts THREADS threads that wait at a barrier and then each make the
 * process's first calls, encode of one text and decode of the result. Fails
 * if a result does not decode to the text, or differs from another made in
 * the same second. first_calls.sh runs it many times, each with a fresh
 * copy of the library. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { kThreads = 8, kSize = 64 };
typedef void (*Export)(const char* in, char* out);

static Export encode_;
static Export decode_;
static pthread_barrier_t barrier;
static const char kText[] = "hello, first calls";
static char scrambled[kThreads][2 * sizeof kText];
static char decoded[kThreads][sizeof kText];
static time_t second[kThreads]; /* -1 where the second changed meanwhile */

static void* FirstCalls(void* arg) {
  const long i = (long)arg;
  pthread_barrier_wait(&barrier);
  second[i] = time(NULL);
  encode_(kText, scrambled[i]);
  if (time(NULL) != second[i]) second[i] = -1;
  decode_(scrambled[i], decoded[i]);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  encode_ = (Export)dlsym(library, "encode");
  decode_ = (Export)dlsym(library, "decode");
  pthread_barrier_init(&barrier, NULL, kThreads);
  pthread_t threads[kThreads];
  for (long i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, FirstCalls, (void*)i);
  for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
  int failed = 0;
  for (int i = 0; i < kThreads; ++i) {
    if (strcmp(decoded[i], kText) != 0) {
      printf("thread %d: %s decodes to %s\n", i, scrambled[i], decoded[i]);
      failed = 1;
    }
    for (int j = 0; j < i; ++j) {
      if (second[i] != -1 && second[i] == second[j] && strcmp(scrambled[i], scrambled[j]) != 0) {
        printf("threads %d and %d, same second: %s and %s\n", j, i, scrambled[j], scrambled[i]);
        failed = 1;
      }
    }
  }
  return failed;
}
