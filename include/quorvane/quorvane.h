/* Quorvane's C interface: the operations of the C++ class `Quorvane` for C and for any language
 * that calls C (Python's ctypes, Rust, Go, Swift, ...). Usable from C99 and from C++.
 *
 * Texts go in as a pointer and a length in bytes, holding UTF-8; no NUL terminator is needed and
 * an embedded NUL is an ordinary character. A NULL pointer with length 0 is the empty text; a
 * NULL pointer with any other length makes the result absent.
 *
 * A text result comes out through two out-parameters: `*out` receives a newly allocated buffer
 * holding the result's bytes followed by a NUL, and `*out_len` (which may be NULL when the
 * length is not wanted) its length without that NUL. The buffer belongs to the caller, who
 * releases it with quorvane_free, and with nothing else. Each text function returns 0 when it
 * delivers a result and a non-zero value when the result is absent: an argument is not valid
 * UTF-8, a random source or the cipher failed, `out` is NULL or memory ran out. On absence
 * `*out` is set to NULL and `*out_len` to 0.
 *
 * Each text function also comes in a form whose name ends in `_to`, which takes the same texts
 * and, in place of `out` and `out_len`, a quorvane_result_storage: the library asks its
 * `allocate` for room of the result's exact length once it knows that length, and writes the
 * result there, every byte of it and nothing more (no NUL), so that a binding's own string
 * object can receive it without a copy. The room is the caller's, who releases it the way it
 * was made (never with quorvane_free), and wipes it when it holds a secret: the library does not
 * wipe a result it delivered. Such a function returns 0 when it wrote the result, and 1 when the
 * result is absent: for any reason above, or `storage` or its `allocate` is NULL, or `allocate`
 * returned NULL. When a call fails after `allocate` returned room, the library has overwritten
 * those `length` bytes with zeros before it returns 1, so the caller only releases the room. A
 * result of length 0 still calls `allocate(context, 0)`, which must then return some non-NULL
 * pointer for the call to succeed.
 *
 * Every function is thread-safe, keeps no state and never lets a C++ exception escape. The
 * meaning of each operation, and when its result is absent, is that of the C++ operation of the
 * same name in <quorvane/quorvane.hpp>.
 *
 * The caller's part of the contract, which the library cannot check:
 * - every length is the number of readable bytes at its pointer: a length never reaches past
 *   the end of its buffer;
 * - `out` and `out_len` point to distinct objects, neither inside an argument text;
 * - a result is released once, with quorvane_free and nothing else, and not used afterwards;
 * - `allocate` returns to the library (it neither throws a C++ exception nor jumps out with
 *   longjmp), and the room it returns holds `length` writable bytes, lies inside no argument
 *   text, and is left alone by the caller until the call returns.
 */
#ifndef QUORVANE_QUORVANE_H
#define QUORVANE_QUORVANE_H

#include <stddef.h>

#include <quorvane/export.h>
#include <quorvane/version.h> /* QUORVANE_VERSION_MAJOR, _MINOR and _PATCH */

#ifdef __cplusplus
#define QUORVANE_C_NOEXCEPT noexcept
extern "C" {
#else
#define QUORVANE_C_NOEXCEPT
#endif

/* QuorvaneVersionNumber is the library's version, 1.0. */
QUORVANE_API extern const double QuorvaneVersionNumber;

/* QuorvaneVersionString holds the bytes of the build's identification line, ending in a line
 * feed and then a NUL. */
QUORVANE_API extern const unsigned char QuorvaneVersionString[];

/* quorvane_free wipes a buffer returned by any function here and releases it. It knows the
 * buffer's length itself (the library stores it beside the buffer, with a check value of the
 * buffer's address and length mixed with a value the library draws at random when it is
 * loaded), so only the pointer is passed. NULL is ignored. A pointer the library did not hand
 * out, one already released, or a buffer whose stored length or check value was overwritten
 * fails the check (but for a chance of one in 2^63, or 2^31 where size_t has 32 bits): the
 * process is then stopped at once (one line on standard error, then abort()), before any memory
 * is written, since wiping by a false length would corrupt the caller's memory.
 *
 * The check catches mistakes, not an attacker. The random value keeps a header written by the
 * formula alone from passing, but it is no secret from the caller, who can work it out from
 * any header the library wrote; where the OS gives no random value, a fixed one takes its
 * place. A pointer freed twice is caught only until its block is reused: once a later result
 * of the same length is handed out in the same block, it has the same header, and a second
 * free of the old pointer releases that result. */
QUORVANE_API void quorvane_free(char* buffer) QUORVANE_C_NOEXCEPT;

/* Storage the caller supplies for a text result, so that the library writes the result once,
 * straight into the caller's own object (a Python str, a JavaScript string's bytes, ...). */
typedef struct quorvane_result_storage {
  /* Called at most once per call, with the result's exact length (no NUL is written), once the
   * library knows it; returns room for `length` bytes, or NULL to refuse (the call returns 1).
   * Called on the calling thread, with nothing of the library's held. */
  char* (*allocate)(void* context, size_t length);
  void* context;
} quorvane_result_storage;

/* quorvane_generate_random_aes_key_string: a fresh key text, Base64 of 32 random bytes. */
QUORVANE_API int quorvane_generate_random_aes_key_string(char** out,
                                                         size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_generate_salt: a fresh salt text, 64 lowercase hex digits. */
QUORVANE_API int quorvane_generate_salt(char** out, size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_compute_client_hash: the client hash of an e-mail, a password and a salt. */
QUORVANE_API int quorvane_compute_client_hash(const char* email, size_t email_len,
                                              const char* password, size_t password_len,
                                              const char* salt, size_t salt_len, char** out,
                                              size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_otp_encode: the one-time-pad envelope of a text. It hides the text from casual view
 * only: the envelope carries its own pad. */
QUORVANE_API int quorvane_otp_encode(const char* text, size_t text_len, char** out,
                                     size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_otp_decode: the text inside a one-time-pad envelope; it may hold NULs, so read
 * `*out_len`. */
QUORVANE_API int quorvane_otp_decode(const char* envelope, size_t envelope_len, char** out,
                                     size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_encode_seed: the plain seed of an e-mail and a password (C++: encodeSeed(email,
 * password)). */
QUORVANE_API int quorvane_encode_seed(const char* email, size_t email_len, const char* password,
                                      size_t password_len, char** out,
                                      size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_encode_seed_with_key: the keyed seed of an e-mail and a password under a key text
 * (C++: encodeSeed(email, password, hashKey)). */
QUORVANE_API int quorvane_encode_seed_with_key(const char* email, size_t email_len,
                                               const char* password, size_t password_len,
                                               const char* hash_key, size_t hash_key_len,
                                               char** out, size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_decode_seed: the second ":"-separated field inside a seed (C++: decodeSeed(otpKey)). */
QUORVANE_API int quorvane_decode_seed(const char* otp_key, size_t otp_key_len, char** out,
                                      size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_decode_seed_with_key returns 1 when the keyed seed opens under the key text and holds
 * it, and 0 otherwise, on any failure included (C++: decodeSeed(otpKey, hashKey)). */
QUORVANE_API int quorvane_decode_seed_with_key(const char* otp_key, size_t otp_key_len,
                                               const char* hash_key,
                                               size_t hash_key_len) QUORVANE_C_NOEXCEPT;

/* quorvane_compute_login_bearer_token: the login bearer token of a user id and a client hash. */
QUORVANE_API int quorvane_compute_login_bearer_token(const char* user_id, size_t user_id_len,
                                                     const char* client_hash,
                                                     size_t client_hash_len, char** out,
                                                     size_t* out_len) QUORVANE_C_NOEXCEPT;

/* quorvane_open_login_bearer_token opens a login bearer token (C++: openLoginBearerToken): 0
 * with `*user_id` and `*client_hash` each a newly allocated text (with a NUL after it; each
 * released with quorvane_free), and their lengths in `*user_id_len` and `*client_hash_len`
 * (either length pointer may be NULL). Non-zero when the token does not open, `user_id` or
 * `client_hash` is NULL, or memory ran out, with both texts set to NULL and both lengths to 0.
 * Opening proves nothing: anyone holding a token can open it. */
QUORVANE_API int quorvane_open_login_bearer_token(const char* token, size_t token_len,
                                                  char** user_id, size_t* user_id_len,
                                                  char** client_hash,
                                                  size_t* client_hash_len) QUORVANE_C_NOEXCEPT;

/* The same operations, each writing its result into room that `storage` gives (see above). */

/* quorvane_generate_random_aes_key_string_to: quorvane_generate_random_aes_key_string into
 * `storage`. */
QUORVANE_API int quorvane_generate_random_aes_key_string_to(const quorvane_result_storage* storage)
    QUORVANE_C_NOEXCEPT;

/* quorvane_generate_salt_to: quorvane_generate_salt into `storage`. */
QUORVANE_API int quorvane_generate_salt_to(const quorvane_result_storage* storage)
    QUORVANE_C_NOEXCEPT;

/* quorvane_compute_client_hash_to: quorvane_compute_client_hash into `storage`. */
QUORVANE_API int quorvane_compute_client_hash_to(
    const char* email, size_t email_len, const char* password, size_t password_len,
    const char* salt, size_t salt_len, const quorvane_result_storage* storage) QUORVANE_C_NOEXCEPT;

/* quorvane_otp_encode_to: quorvane_otp_encode into `storage`. */
QUORVANE_API int quorvane_otp_encode_to(const char* text, size_t text_len,
                                        const quorvane_result_storage* storage) QUORVANE_C_NOEXCEPT;

/* quorvane_otp_decode_to: quorvane_otp_decode into `storage`; the text may hold NULs, and any
 * character rather than ASCII alone. */
QUORVANE_API int quorvane_otp_decode_to(const char* envelope, size_t envelope_len,
                                        const quorvane_result_storage* storage) QUORVANE_C_NOEXCEPT;

/* quorvane_encode_seed_to: quorvane_encode_seed into `storage`. */
QUORVANE_API int quorvane_encode_seed_to(
    const char* email, size_t email_len, const char* password, size_t password_len,
    const quorvane_result_storage* storage) QUORVANE_C_NOEXCEPT;

/* quorvane_encode_seed_with_key_to: quorvane_encode_seed_with_key into `storage`. */
QUORVANE_API int quorvane_encode_seed_with_key_to(
    const char* email, size_t email_len, const char* password, size_t password_len,
    const char* hash_key, size_t hash_key_len,
    const quorvane_result_storage* storage) QUORVANE_C_NOEXCEPT;

/* quorvane_decode_seed_to: quorvane_decode_seed into `storage`; the field may hold any
 * character. */
QUORVANE_API int quorvane_decode_seed_to(const char* otp_key, size_t otp_key_len,
                                         const quorvane_result_storage* storage)
    QUORVANE_C_NOEXCEPT;

/* quorvane_compute_login_bearer_token_to: quorvane_compute_login_bearer_token into `storage`. */
QUORVANE_API int quorvane_compute_login_bearer_token_to(
    const char* user_id, size_t user_id_len, const char* client_hash, size_t client_hash_len,
    const quorvane_result_storage* storage) QUORVANE_C_NOEXCEPT;

/* Where the keyed seed functions' diagnostic line goes instead of file descriptor 1, for a caller
 * that has its own standard output (a language's stdout object, a log). `write` receives the
 * line, which ends in a line feed, and its length; it is called on the calling thread, at most
 * once per call, after the call has released everything it held and just before it returns.
 * Nothing is kept between calls. */
typedef struct quorvane_diagnostic_sink {
  void (*write)(void* context, const char* line, size_t length);
  void* context;
} quorvane_diagnostic_sink;

/* quorvane_encode_seed_with_key_sink: quorvane_encode_seed_with_key_to, with the line "Encryption
 * failed with status: N" handed to `sink` rather than written to descriptor 1. A NULL `sink`, or
 * one whose `write` is NULL, drops the line. */
QUORVANE_API int quorvane_encode_seed_with_key_sink(
    const char* email, size_t email_len, const char* password, size_t password_len,
    const char* hash_key, size_t hash_key_len, const quorvane_result_storage* storage,
    const quorvane_diagnostic_sink* sink) QUORVANE_C_NOEXCEPT;

/* quorvane_decode_seed_with_key_sink: quorvane_decode_seed_with_key, with the line "Decryption
 * failed with status: N" handed to `sink` (or dropped) rather than written to descriptor 1. The
 * line tells a bad padding from every other failure: whoever submitted the seed must see it no
 * more than they may see descriptor 1 (see the C++ operation). */
QUORVANE_API int quorvane_decode_seed_with_key_sink(
    const char* otp_key, size_t otp_key_len, const char* hash_key, size_t hash_key_len,
    const quorvane_diagnostic_sink* sink) QUORVANE_C_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_H */
