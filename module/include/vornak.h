/*
 * Vornak: scrambles short texts into printable ASCII and back.
 *
 * This is obfuscation, not encryption: anyone with a copy of a build decodes
 * what it encoded. Never use it to protect a secret.
 *
 * Both functions take a NUL-terminated input `in` and write a NUL-terminated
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

#ifdef __cplusplus
}
#endif

#endif /* VORNAK_H */
