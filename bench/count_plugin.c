/*
 * Counts the guest instructions that qemu-user executes, for bench/counts.sh.
 * A plugin for qemu's TCG plugin interface, version 1 (Debian 12's qemu 7.2,
 * which ships no qemu-plugin.h, so the few functions it needs are declared
 * here). It is built for the host, whatever machine the guest is.
 *
 * Each translated instruction gets an inline add of 1 to one counter, so that
 * counting costs no call; the count is written at exit. An add of each
 * block's length at its start counted more than ran where a block ends at an
 * instruction that crosses a page, which the x86 translator leaves to a block
 * of its own: a build whose scalar decoding loop held such an instruction
 * counted 11.31 a byte where qemu's -singlestep, and the same code placed
 * elsewhere, count 11.18.
 *
 * Usage: qemu-ARCH -plugin build/release/bench/libvornak_count.so,out=FILE PROGRAM...
 * FILE receives the count as one decimal line (standard error without out=).
 */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define PLUGIN_EXPORT __attribute__((visibility("default")))

/* The parts of qemu-plugin.h (API version 1) that a count needs. */
typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
typedef struct {
  const char* target_name;
  struct {
    int min;
    int cur;
  } version;
  bool system_emulation;
  union {
    struct {
      int smp_vcpus;
      int max_vcpus;
    } system;
  } u; /* unnamed in qemu's header, which C99 has not */
} qemu_info_t;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
void qemu_plugin_register_vcpu_insn_exec_inline(struct qemu_plugin_insn* insn,
                                                enum qemu_plugin_op op, void* ptr, uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);

PLUGIN_EXPORT extern const int qemu_plugin_version;
const int qemu_plugin_version = 1;

/* One counter: the programs counted run one thread. */
static uint64_t instructions;
static char out_path[4096];

static void OnTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
  (void)id;
  const size_t n = qemu_plugin_tb_n_insns(tb);
  for (size_t i = 0; i < n; ++i) {
    qemu_plugin_register_vcpu_insn_exec_inline(qemu_plugin_tb_get_insn(tb, i),
                                               QEMU_PLUGIN_INLINE_ADD_U64, &instructions, 1);
  }
}

static void OnExit(qemu_plugin_id_t id, void* userdata) {
  FILE* out = out_path[0] != '\0' ? fopen(out_path, "w") : stderr;
  (void)id;
  (void)userdata;
  if (out == NULL) {
    fprintf(stderr, "count plugin: cannot write %s\n", out_path);
    return;
  }
  fprintf(out, "%" PRIu64 "\n", instructions);
  if (out != stderr) fclose(out);
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                      char** argv);
int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc, char** argv) {
  int i;
  (void)info;
  for (i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "out=", 4) == 0 && strlen(argv[i] + 4) < sizeof out_path) {
      strcpy(out_path, argv[i] + 4);
    } else {
      fprintf(stderr, "count plugin: unknown argument %s (out=FILE is the only one)\n", argv[i]);
      return -1;
    }
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, OnTranslate);
  qemu_plugin_register_atexit_cb(id, OnExit, NULL);
  return 0;
}
