/*
 * Vornak: scrambles short texts into printable ASCII and back.
 *
 * This is obfuscation, not encryption: anyone with a copy of a build decodes
 * what it encoded. Never use it to protect a secret.
 *
 * For new code, vornak_encode() and vornak_decode() below take sizes: any
 * bytes, NULs included, into a buffer that is never overrun, with the size a
 * result needs and the first fault of a malformed text reported.
 *
 * encode() and decode() take a NUL-terminated input `in` and write a NUL-terminated
 * result into `out`, a buffer allocated by the caller. They allocate nothing
 * that the caller sees, report nothing and never fail on their input; the
 * caller is responsible for valid pointers and a large enough `out`. `in` and
 * `out` may be the same buffer or overlap in any way: the result is as if `in`
 * were read in full before `out` is written. Exactly the result and one NUL are written:
 * the bytes of `out` after that NUL keep their values. Any thread may call
 * either function at any time; no set-up call is needed.
 */
#ifndef VORNAK_H
#define VORNAK_H

#ifdef _WIN32
#  define VORNAK_CALL __stdcall /* WINAPI: part of the ABI on 32-bit Windows */
#  ifdef VORNAK_BUILDING_MODULE
#    define VORNAK_API /* exported by vornak.def, under fixed ordinals */
#  else
#    define VORNAK_API __declspec(dllimport)
#  endif
#else
#  define VORNAK_CALL
#  if defined(VORNAK_BUILDING_MODULE) && defined(__GNUC__)
#    define VORNAK_API __attribute__((visibility("default")))
#  else
#    define VORNAK_API
#  endif
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Scrambles the text `in` into `out`.
 * `out` must hold at least 2 * strlen(in) + 1 bytes: every input byte becomes
 * one or two printable characters. The same text encodes alike within one
 * second of calendar time, and may use other escape symbols in another second;
 * every encoding decodes back to `in`.
 */
VORNAK_API void VORNAK_CALL encode(const char* in, char* out);

/*
 * Turns the scrambled text `in` back into the text it was made from.
 * `out` must hold at least strlen(in) + 1 bytes: every unit of one or two
 * characters becomes one byte, and nothing is written past that, whatever
 * `in` holds. Text that encode() did not produce still decodes, to bytes of
 * no meaning; if the decoded bytes hold a NUL, `out` receives only the bytes
 * before it. If memory runs out, `out` receives the empty string.
 */
VORNAK_API void VORNAK_CALL decode(const char* in, char* out);

/*
 * The functions with sizes. Both return the size of their result in bytes
 * and write it to `out` only when it fits in `out_capacity` bytes; if it
 * does not fit, or `out` is NULL, they write nothing and still return the
 * size it needs, as snprintf() does:
 *
 *   size_t needed = vornak_encode(text, text_size, NULL, 0);
 *   char* out = malloc(needed);
 *   vornak_encode(text, text_size, out, needed);   returns needed again
 *
 * So a result was written exactly when the return value is at most
 * `out_capacity`. They write no NUL: the result is `size` bytes, and a C
 * string needs one byte more, set by the caller. They never write past
 * out[out_capacity - 1], nor past the result, and never read past
 * in[in_size - 1]; `in` may be NULL when `in_size` is 0. `in` and `out` may
 * overlap: the result is as if `in` were read in full before `out` is
 * written. Any thread may call them at any time.
 *
 * They return VORNAK_ERROR, the largest size_t, when memory runs out (only
 * where `in` and `out` overlap and `in` is longer than 1 KiB, since that
 * needs a copy) or when the size does not fit a size_t; nothing is written
 * then.
 */
#define VORNAK_ERROR ((size_t)-1)

/*
 * Scrambles the `in_size` bytes at `in`, NULs included, into between in_size
 * and 2 * in_size printable characters; with `out_capacity` at least
 * 2 * in_size the result always fits. As encode() does, the same bytes
 * encode alike within one second of calendar time, and every encoding
 * decodes back to them.
 */
VORNAK_API size_t VORNAK_CALL vornak_encode(const void* in, size_t in_size, char* out,
                                            size_t out_capacity);

/* vornak_decode()'s flags. */
#define VORNAK_LENIENT 0u /* any text decodes, as decode() decodes it */
#define VORNAK_STRICT 1u  /* decoding stops at the first fault */

/*
 * What is wrong with a text that vornak_encode() could not have produced:
 * nothing (the text is well-formed); a character of neither table; an escape
 * symbol where the symbol of an escape belongs; the text ends right after an
 * escape symbol.
 */
#define VORNAK_FAULT_NONE 0
#define VORNAK_FAULT_FOREIGN_CHARACTER 1
#define VORNAK_FAULT_ESCAPE_AFTER_ESCAPE 2
#define VORNAK_FAULT_MISSING_SYMBOL 3

typedef struct vornak_fault {
  size_t offset; /* of the offending character in `in`, from 0; 0 when kind is NONE */
  int kind;      /* a VORNAK_FAULT_ value */
} vornak_fault;

/*
 * Turns the `in_size` characters at `in`, a scrambled text, back into the
 * bytes it was made from (NULs included): one byte a unit of one or two
 * characters, so at most in_size bytes, and with `out_capacity` at least
 * in_size the result always fits.
 *
 * `flags` is VORNAK_LENIENT or VORNAK_STRICT. Lenient, any text decodes, as
 * with decode() (but past any NUL it yields). Strict, decoding stops at the
 * first fault: the result is the bytes of the units before it, and nothing
 * is decoded from there on.
 *
 * `fault`, unless NULL, receives the first fault of the text, at the offset
 * and of the kind that Vornak::FindFault() gives, or VORNAK_FAULT_NONE: in
 * both modes, so a lenient caller learns that a text was malformed too. It
 * is set on every return, also when the result does not fit; with
 * VORNAK_ERROR its kind is VORNAK_FAULT_NONE.
 *
 * From C#, for instance:
 *   [DllImport("vornak")] static extern UIntPtr vornak_decode(byte[] text,
 *       UIntPtr size, byte[] output, UIntPtr capacity, uint flags, out Fault fault);
 *   [StructLayout(LayoutKind.Sequential)] struct Fault { public UIntPtr Offset; public int Kind; }
 */
VORNAK_API size_t VORNAK_CALL vornak_decode(const char* in, size_t in_size, void* out,
                                            size_t out_capacity, unsigned flags,
                                            vornak_fault* fault);

#ifdef __cplusplus
}
#endif

#endif /* VORNAK_H */
