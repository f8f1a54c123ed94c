/*
 * Calls a 32-bit stdcall function of (const char*, char*) with the stack at
 * a chosen offset from 16 bytes: 32-bit Windows promises a stack aligned to
 * 4 bytes only, and hosts built with Microsoft's compiler call with exactly
 * that. For the Windows host tests, in C or C++; it includes nothing, so
 * that a host without a C runtime can use it too.
 */
#ifndef VORNAK_STACK_OFFSET_CALL_H
#define VORNAK_STACK_OFFSET_CALL_H

typedef void(__stdcall* StackOffsetTarget)(const char*, char*);

struct StackOffsetCall {
  StackOffsetTarget function;
  const char* in;
  char* out;
  unsigned offset;
};

/* Calls `function` with the stack `offset` (0, 4, 8 or 12) bytes below a
 * 16-byte boundary before the arguments are pushed; over the four offsets
 * the function starts at each 4-byte offset from 16. %edi keeps the stack
 * pointer across the call (callee-saved); the arguments come through %esi,
 * never from the moved stack. */
static inline void CallWithStackAt(StackOffsetTarget function, const char* in, char* out,
                                   unsigned offset) {
  struct StackOffsetCall call;
  call.function = function;
  call.in = in;
  call.out = out;
  call.offset = offset;
  __asm__ volatile(
      "movl %%esp, %%edi\n\t"
      "andl $-16, %%esp\n\t"
      "subl 12(%%esi), %%esp\n\t"
      "pushl 8(%%esi)\n\t"
      "pushl 4(%%esi)\n\t"
      "calll *(%%esi)\n\t"
      "movl %%edi, %%esp"
      :
      : "S"(&call)
      : "eax", "ecx", "edx", "edi", "memory", "cc");
}

static unsigned stack_entry_offsets;

static void __stdcall RecordEntryOffset(const char* in, char* out) {
  /* The first stack argument lies just above the return address. */
  (void)out;
  stack_entry_offsets |= 1u << (((unsigned)&in - 4) % 16);
}

/* Whether CallWithStackAt starts a function at each of the four offsets. */
static inline int EveryEntryOffsetReached(void) {
  unsigned offset;
  stack_entry_offsets = 0;
  for (offset = 0; offset < 16; offset += 4) CallWithStackAt(RecordEntryOffset, "", 0, offset);
  return stack_entry_offsets == (1u << 0 | 1u << 4 | 1u << 8 | 1u << 12);
}

#endif /* VORNAK_STACK_OFFSET_CALL_H */
