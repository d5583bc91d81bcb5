/* The C interface from C: every function, its results, its absences, its buffers and the
 * storage a caller gives. */
/* dup and dup2, to look at what reaches file descriptor 1. */
#define _POSIX_C_SOURCE 200809L

#include <quorvane/quorvane.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "support/client_hash_answers.h"

/* Every failed check adds one here, and main turns a non-zero count into exit status 1, so a
   failure is counted without ending the run. */
static int failures = 0;

/* A failed check prints and execution goes on, so code after it must cope with a result that is
   still NULL. The condition is evaluated once whatever the build type, unlike assert under NDEBUG,
   which is why the library calls can stand inside it. The do-while wrapper makes the macro a
   single statement, usable in an unbraced if. */
#define CHECK(condition)                                                            \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                                   \
    }                                                                               \
  } while (0)

/* A text with its length, so that embedded NULs count. */
typedef struct {
  const char* data;
  size_t size;
} text;

/* sizeof counts the literal's embedded NULs and its terminator, and the 1 takes the terminator
   off: TEXT("a\0b\0") has size 4, where strlen would give 1. The argument must be a literal, since
   a pointer would yield the pointer's own size, and the braces limit the macro to initializers. */
#define TEXT(literal) \
  { literal, sizeof(literal) - 1 }

/* The length is compared before memcmp so that neither text is read past its end. The last test
   reads one byte beyond the length, which suits the plain functions' terminated results; a room
   has a guard byte there, so its contents are compared with memcmp or same_bytes instead. */
static int same(const char* buffer, size_t length, text expected) {
  return buffer != NULL && length == expected.size && memcmp(buffer, expected.data, length) == 0 &&
         buffer[length] == '\0';
}

static const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static int all_of(const char* buffer, size_t length, const char* alphabet) {
  size_t i;
  for (i = 0; i < length; ++i) {
    /* strchr also finds the terminator of the alphabet, so a NUL in the buffer would pass as a
       member without the separate test. */
    if (buffer[i] == '\0' || strchr(alphabet, buffer[i]) == NULL) return 0;
  }
  return 1;
}

/* Room that a `_to` function's storage gives: from malloc, every byte set to kMarker, with
 * kGuard bytes more after it, so that a check sees which bytes the library wrote. It counts the
 * calls of allocate and can refuse them. */
enum { kGuard = 8, kMarker = 0xA5 };

/* One room serves one allocation at a time. The length is the one the library asked for, without
   the guard, and block stays NULL until a request is granted. */
typedef struct {
  unsigned char* block;
  size_t length;
  int calls;
  int refuse;
} room;

/* The storage callback. It overwrites block without freeing the old one, so a room that is used
   again must go through release_room first. */
static char* give_room(void* context, size_t length) {
  room* r = (room*)context;
  /* The call and its length are recorded before the refusal, so a refused request can still be
     counted. */
  ++r->calls;
  r->length = length;
  if (r->refuse) return NULL;
  /* The guard makes the request at least 8 bytes, so a result of length 0 still gets a real
     pointer and not the NULL that malloc(0) may return. */
  r->block = (unsigned char*)malloc(length + kGuard);
  if (r->block != NULL) memset(r->block, kMarker, length + kGuard);
  return (char*)r->block;
}

/* Needs a block that is not NULL, so callers test that first or know the call succeeded. The bytes
   are unsigned, which lets 0xA5 compare equal to the int constant; as signed char it would be
   negative. */
static int guard_intact(const room* r) {
  size_t i;
  for (i = r->length; i < r->length + kGuard; ++i) {
    if (r->block[i] != kMarker) return 0;
  }
  return 1;
}

/* As give_room filled the room with the marker, a zero here was written by the library: a room it
   left untouched fails this check, unless its length is 0. The guard must still hold the marker,
   so a wipe that runs too far fails as well. */
static int room_wiped(const room* r) {
  size_t i;
  for (i = 0; i < r->length; ++i) {
    if (r->block[i] != 0) return 0;
  }
  return guard_intact(r);
}

/* The call count and length stay as they were, so a test that reuses the room resets calls itself. */
static void release_room(room* r) {
  free(r->block);
  r->block = NULL;
}

/* The storage keeps a pointer to the room, which must outlive it. Two storages made from one room
   share its counter, which the test without an allocate function relies on. */
static quorvane_result_storage storage_of(room* r) {
  quorvane_result_storage storage;
  storage.allocate = give_room;
  storage.context = r;
  return storage;
}

/* The release macros are the build's project version (given by the build as
 * QUORVANE_PROJECT_VERSION_*), and plain numbers the preprocessor can compare. */
#if QUORVANE_VERSION_MAJOR * 10000 + QUORVANE_VERSION_MINOR * 100 + QUORVANE_VERSION_PATCH < 10000
#error "the release macros are not numbers the preprocessor can compare"
#endif

static void version_constants(void) {
  CHECK(QUORVANE_VERSION_MAJOR == QUORVANE_PROJECT_VERSION_MAJOR);
  CHECK(QUORVANE_VERSION_MINOR == QUORVANE_PROJECT_VERSION_MINOR);
  CHECK(QUORVANE_VERSION_PATCH == QUORVANE_PROJECT_VERSION_PATCH);
  /* This number and the string below are compared with literals, not with the build's project
     version, so a change to either has to be made here too. The value 1.0 is exact in binary, so
     == is sound. */
  CHECK(QuorvaneVersionNumber == 1.0);
  CHECK(strcmp((const char*)QuorvaneVersionString,
               "@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n") == 0);
}

static void random_material(void) {
  char* key = NULL;
  char* other = NULL;
  char* salt = NULL;
  size_t key_len = 0;
  size_t other_len = 0;
  size_t salt_len = 0;
  CHECK(quorvane_generate_random_aes_key_string(&key, &key_len) == 0);
  CHECK(quorvane_generate_random_aes_key_string(&other, &other_len) == 0);
  CHECK(quorvane_generate_salt(&salt, &salt_len) == 0);
  /* 32 bytes fill ten Base64 groups and leave two bytes for an eleventh: 44 characters, of which
     the last is the single "=" and the 43 before it come from the alphabet. */
  CHECK(key != NULL && key_len == 44 && strlen(key) == 44 && key[43] == '=' &&
        all_of(key, 43, kBase64Alphabet));
  CHECK(other != NULL && strcmp(key, other) != 0);
  CHECK(salt != NULL && salt_len == 64 && all_of(salt, 64, "0123456789abcdef"));
  /* The length is optional. */
  quorvane_free(salt);
  /* Cleared so that the next check cannot pass on the pointer that was just freed. */
  salt = NULL;
  CHECK(quorvane_generate_salt(&salt, NULL) == 0 && salt != NULL && strlen(salt) == 64);
  quorvane_free(key);
  quorvane_free(other);
  quorvane_free(salt);
  /* Freeing NULL must be accepted: the tests free their results even when the call that should
     have made them failed. */
  quorvane_free(NULL);
}

static void client_hash_known_answers(void) {
  size_t i;
  for (i = 0; i < sizeof client_hash_answers / sizeof client_hash_answers[0]; ++i) {
    const struct client_hash_answer* c = &client_hash_answers[i];
    char* hash = NULL;
    size_t hash_len = 0;
    text expected;
    expected.data = c->hash;
    /* A SHA-256 digest is 32 bytes, written as two hexadecimal digits each. */
    expected.size = 64;
    CHECK(quorvane_compute_client_hash(c->email, strlen(c->email), c->password, strlen(c->password),
                                       c->salt, strlen(c->salt), &hash, &hash_len) == 0);
    CHECK(same(hash, hash_len, expected));
    quorvane_free(hash);
  }
  /* Empty texts may be given as NULL. */
  {
    char* hash = NULL;
    text expected = TEXT("9e8829714febd7778d2a8c0d498e003c6532e21d58a48ece84fc0bdb31cec10d");
    /* No length is asked for here, so the check below supplies 64 itself, and the terminator that
       same looks for at index 64 confirms it. By the recipe in bad_input_test.cpp, the first
       digest is then taken of "_" alone. */
    CHECK(quorvane_compute_client_hash(NULL, 0, NULL, 0, NULL, 0, &hash, NULL) == 0);
    CHECK(same(hash, 64, expected));
    quorvane_free(hash);
  }
}

static void one_time_pad_round_trips(void) {
  /* Both forms of the empty text, plain ASCII, NULs inside and at the end (lost if any step used
     strlen), and UTF-8 sequences of three and four bytes. */
  static const text texts[] = {
      {NULL, 0}, TEXT(""), TEXT("hello"), TEXT("a\0b\0"), TEXT("\xE2\x82\xAC \xF0\x9F\x94\x91"),
  };
  size_t i;
  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    char* envelope = NULL;
    char* opened = NULL;
    /* The lengths start at 1 so that the 0 expected for an empty text has to be written by the
       library. */
    size_t envelope_len = 1;
    size_t opened_len = 1;
    CHECK(quorvane_otp_encode(texts[i].data, texts[i].size, &envelope, &envelope_len) == 0);
    /* An envelope holds a pad as long as the text and then the masked text, so n bytes become 2n,
       in Base64 groups of three rounded up. "hello" gives 10 bytes, (10 + 2) / 3 = 4 groups and 16
       characters; the empty text gives 2 / 3 = 0 groups. */
    CHECK(envelope != NULL && envelope_len == 4 * ((2 * texts[i].size + 2) / 3) &&
          strlen(envelope) == envelope_len);
    if (texts[i].size == 0) {
      /* The empty envelope is a result; it does not open (fewer than 2 bytes). */
      CHECK(quorvane_otp_decode(envelope, envelope_len, &opened, &opened_len) != 0);
    } else {
      CHECK(quorvane_otp_decode(envelope, envelope_len, &opened, &opened_len) == 0);
      CHECK(same(opened, opened_len, texts[i]));
    }
    quorvane_free(envelope);
    quorvane_free(opened);
  }
  /* The same through the caller's storage; the empty text's envelope is a result of length 0,
   * for which allocate is still called and must give a pointer. */
  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    room envelope = {NULL, 0, 0, 0};
    room opened = {NULL, 0, 0, 0};
    /* The last member makes give_room refuse, as it does in every room named refused. */
    room refused = {NULL, 0, 0, 1};
    quorvane_result_storage to_envelope = storage_of(&envelope);
    quorvane_result_storage to_opened = storage_of(&opened);
    quorvane_result_storage to_refused = storage_of(&refused);
    CHECK(quorvane_otp_encode_to(texts[i].data, texts[i].size, &to_envelope) == 0);
    CHECK(envelope.calls == 1 && envelope.length == 4 * ((2 * texts[i].size + 2) / 3) &&
          guard_intact(&envelope));
    /* Refused room must give exactly 1, after a single request: the library may not ask again. */
    CHECK(quorvane_otp_encode_to(texts[i].data, texts[i].size, &to_refused) == 1);
    CHECK(refused.calls == 1);
    if (texts[i].size > 0) {
      /* The room's text has no terminator, so its recorded length is passed. The opened text is
         compared with memcmp for the same reason. */
      CHECK(quorvane_otp_decode_to((const char*)envelope.block, envelope.length, &to_opened) == 0);
      CHECK(opened.calls == 1 && opened.length == texts[i].size &&
            memcmp(opened.block, texts[i].data, texts[i].size) == 0 && guard_intact(&opened));
    }
    release_room(&envelope);
    release_room(&opened);
  }
}

/* notUtf8Envelope is the envelope of 5000 "a" with the top bit of the 4000th masked byte flipped:
 * it opens to bytes that are not UTF-8, which a long envelope shows only once it has been opened
 * into the result. The flip is made in the first character of that byte's group. */
static char* not_utf8_envelope(size_t* length) {
  /* The decoded envelope is 5000 pad bytes followed by 5000 masked ones, so masked byte 4000 is
     byte 9000 of the whole. */
  enum { kText = 5000, kByte = kText + 4000 };
  static char text_bytes[kText];
  char* envelope = NULL;
  memset(text_bytes, 'a', sizeof text_bytes);
  if (quorvane_otp_encode(text_bytes, sizeof text_bytes, &envelope, length) != 0) return NULL;
  /* Byte 9000 is a multiple of 3, so it opens group 3000, at character 12000, and that character
     carries its top six bits. XOR with 32 flips the highest of them, which turns the opened "a"
     from 0x61 into 0xE1. That byte announces a three-byte sequence, but another "a" follows, so
     the text is not UTF-8. The envelope stays strict Base64, and the caller frees it with
     quorvane_free. */
  envelope[kByte / 3 * 4] =
      kBase64Alphabet[(strchr(kBase64Alphabet, envelope[kByte / 3 * 4]) - kBase64Alphabet) ^ 32];
  return envelope;
}

/* Each absent result leaves NULL and 0 in the out-parameters, whatever they held. */
static void absent_results(void) {
  /* An overlong encoding of NUL, which UTF-8 forbids. */
  static const text bad_utf8 = TEXT("\xC0\x80");
  /* In order: no bytes at all; one byte, too few for a pad and a masked byte; a space, which is
     outside the alphabet; "B" before one "=", whose two unused low bits are 01 and must be zero;
     and NULL with a length that is not 0. */
  static const text not_envelopes[] = {
      TEXT(""), TEXT("AA=="), TEXT("AAA "), TEXT("AAB="), {NULL, 4},
  };
  /* The out-parameter starts at a valid address, so a function that fails without touching it is
     noticed. That address is on the stack and must not reach quorvane_free. */
  char sentinel = 'x';
  char* out = &sentinel;
  size_t out_len = 7;
  size_t i;

  CHECK(quorvane_otp_encode(bad_utf8.data, bad_utf8.size, &out, &out_len) != 0);
  CHECK(out == NULL && out_len == 0);
  for (i = 0; i < sizeof not_envelopes / sizeof not_envelopes[0]; ++i) {
    /* Set again for each text, because the failure before it left NULL and 0, which would hide a
       function that writes nothing. */
    out = &sentinel;
    out_len = 7;
    CHECK(quorvane_otp_decode(not_envelopes[i].data, not_envelopes[i].size, &out, &out_len) != 0);
    CHECK(out == NULL && out_len == 0);
  }
  out = &sentinel;
  CHECK(quorvane_compute_client_hash("a", 1, bad_utf8.data, bad_utf8.size, "", 0, &out, NULL) != 0);
  CHECK(out == NULL);
  /* From here out is already NULL and is not set again, so the check after the last of these calls
     shows that none of them stored a result. */
  CHECK(quorvane_compute_client_hash(NULL, 1, "", 0, "", 0, &out, NULL) != 0);
  CHECK(quorvane_encode_seed(bad_utf8.data, bad_utf8.size, "", 0, &out, NULL) != 0);
  /* A key must be the Base64 text of exactly 32 bytes, which takes 44 characters. */
  CHECK(quorvane_encode_seed_with_key("a", 1, "b", 1, "short", 5, &out, NULL) != 0);
  CHECK(quorvane_decode_seed("AAAA", 4, &out, NULL) != 0); /* opens, but holds no ":" */
  CHECK(quorvane_compute_login_bearer_token(bad_utf8.data, bad_utf8.size, "", 0, &out, NULL) != 0);
  CHECK(out == NULL);
  /* Without somewhere to put it there is no result. */
  CHECK(quorvane_generate_salt(NULL, &out_len) != 0 && out_len == 0);
  CHECK(quorvane_otp_encode("a", 1, NULL, NULL) != 0);

  /* Through the caller's storage: refused before any room is asked for when an argument is, or,
   * when the envelope's characters or its text are refused after its room was given (an
   * envelope is opened straight into it), with the room wiped. */
  {
    room r = {NULL, 0, 0, 0};
    quorvane_result_storage storage = storage_of(&r);
    size_t envelope_len = 0;
    char* envelope = not_utf8_envelope(&envelope_len);
    CHECK(quorvane_otp_encode_to(bad_utf8.data, bad_utf8.size, &storage) == 1);
    CHECK(quorvane_compute_client_hash_to(NULL, 1, "", 0, "", 0, &storage) == 1);
    /* Invalid UTF-8 and NULL with a length are both found before the library asks for room. */
    CHECK(r.calls == 0);
    for (i = 0; i < sizeof not_envelopes / sizeof not_envelopes[0]; ++i) {
      CHECK(quorvane_otp_decode_to(not_envelopes[i].data, not_envelopes[i].size, &storage) == 1);
      /* Both outcomes are allowed: a text can be refused by its length before room is requested,
         or by its characters afterwards. In the second case nothing may remain in the room. The
         NULL test comes first because room_wiped reads the block. */
      CHECK(r.calls == 0 || (r.calls == 1 && r.block != NULL && room_wiped(&r)));
      release_room(&r);
      /* release_room keeps the count, and the next text must start from 0. */
      r.calls = 0;
    }
    CHECK(quorvane_decode_seed_to("AAAA", 4, &storage) == 1);
    CHECK(r.calls == 0 || (r.calls == 1 && r.block != NULL && room_wiped(&r)));
    release_room(&r);
    r.calls = 0;
    CHECK(envelope != NULL);
    if (envelope != NULL) {
      CHECK(quorvane_otp_decode_to(envelope, envelope_len, &storage) == 1);
      /* Here the request must have been made: the length and the Base64 are good, and half of the
         10000 decoded bytes is the 5000 asked for. The 4000 good characters ahead of the bad byte
         must be wiped too. */
      CHECK(r.calls == 1 && r.length == 5000 && r.block != NULL && room_wiped(&r));
    }
    release_room(&r);
    quorvane_free(envelope);
  }
}

/* Each text function through the caller's storage, beside the same call with out-parameters:
 * each `_to` form writes exactly the plain form's result (a result drawn at random, the same
 * kind of text, opening to the same), once, into the room it asked for, and nothing past it;
 * refused room, no storage and no allocate each give 1. */
static const text kEmail = TEXT("ann@example.com");
/* Five bytes for four characters, so a length counted in characters would be wrong. */
static const text kPassword = TEXT("p\xC3\xA4ss");
static const text kHash = TEXT("801213e5853fd0214bf31564edc71f814c809a73968a7e357deb3b2dd0aca86a");
static const text kKey = TEXT("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
/* An envelope of "h\xC3\xA9llo" and a plain seed, made by the plain forms. */
static char* g_envelope = NULL;
static size_t g_envelope_len = 0;
/* Like g_envelope, set by results_in_the_callers_storage before its loop and freed after it, so
   the wrappers that read the two are for use within that loop. */
static char* g_seed = NULL;
static size_t g_seed_len = 0;

/* The wrappers from here to token_to fix the arguments of each function, so that all the pairs fit
   the two signatures of text_function. Both halves of a pair must pass the same arguments, or
   their results could not be compared. */
static int key_plain(char** out, size_t* n) {
  return quorvane_generate_random_aes_key_string(out, n);
}
static int key_to(const quorvane_result_storage* s) {
  return quorvane_generate_random_aes_key_string_to(s);
}
static int salt_plain(char** out, size_t* n) {
  return quorvane_generate_salt(out, n);
}
static int salt_to(const quorvane_result_storage* s) {
  return quorvane_generate_salt_to(s);
}
static int hash_plain(char** out, size_t* n) {
  return quorvane_compute_client_hash(kEmail.data, kEmail.size, kPassword.data, kPassword.size,
                                      "salt", 4, out, n);
}
static int hash_to(const quorvane_result_storage* s) {
  return quorvane_compute_client_hash_to(kEmail.data, kEmail.size, kPassword.data, kPassword.size,
                                         "salt", 4, s);
}
static int encode_plain(char** out, size_t* n) {
  return quorvane_otp_encode(kPassword.data, kPassword.size, out, n);
}
static int encode_to(const quorvane_result_storage* s) {
  return quorvane_otp_encode_to(kPassword.data, kPassword.size, s);
}
static int decode_plain(char** out, size_t* n) {
  return quorvane_otp_decode(g_envelope, g_envelope_len, out, n);
}
static int decode_to(const quorvane_result_storage* s) {
  return quorvane_otp_decode_to(g_envelope, g_envelope_len, s);
}
static int seed_plain(char** out, size_t* n) {
  return quorvane_encode_seed(kEmail.data, kEmail.size, kPassword.data, kPassword.size, out, n);
}
static int seed_to(const quorvane_result_storage* s) {
  return quorvane_encode_seed_to(kEmail.data, kEmail.size, kPassword.data, kPassword.size, s);
}
static int keyed_plain(char** out, size_t* n) {
  return quorvane_encode_seed_with_key(kEmail.data, kEmail.size, kPassword.data, kPassword.size,
                                       kKey.data, kKey.size, out, n);
}
static int keyed_to(const quorvane_result_storage* s) {
  return quorvane_encode_seed_with_key_to(kEmail.data, kEmail.size, kPassword.data, kPassword.size,
                                          kKey.data, kKey.size, s);
}
static int field_plain(char** out, size_t* n) {
  return quorvane_decode_seed(g_seed, g_seed_len, out, n);
}
static int field_to(const quorvane_result_storage* s) {
  return quorvane_decode_seed_to(g_seed, g_seed_len, s);
}
static int token_plain(char** out, size_t* n) {
  return quorvane_compute_login_bearer_token("42", 2, kHash.data, kHash.size, out, n);
}
static int token_to(const quorvane_result_storage* s) {
  return quorvane_compute_login_bearer_token_to("42", 2, kHash.data, kHash.size, s);
}

/* For functions whose result depends on their arguments alone. It looks for no terminator, since a
   room has none. */
static int same_bytes(const char* a, size_t a_len, const char* b, size_t b_len) {
  return a_len == b_len && memcmp(a, b, a_len) == 0;
}
/* Two random keys differ, so their form is compared and not their bytes. */
static int both_base64(const char* a, size_t a_len, const char* b, size_t b_len) {
  return a_len == b_len && a_len == 44 && all_of(a, 43, kBase64Alphabet) && a[43] == '=' &&
         all_of(b, 43, kBase64Alphabet) && b[43] == '=';
}
static int both_hex(const char* a, size_t a_len, const char* b, size_t b_len) {
  return a_len == b_len && a_len == 64 && all_of(a, 64, "0123456789abcdef") &&
         all_of(b, 64, "0123456789abcdef");
}
/* opened is the envelope's text, or NULL with *n 0. */
static char* opened(const char* envelope, size_t length, size_t* n) {
  /* The caller owns the returned text and frees it with quorvane_free. */
  char* out = NULL;
  *n = 0;
  return quorvane_otp_decode(envelope, length, &out, n) == 0 ? out : NULL;
}
/* Each envelope is made with a fresh pad, so two envelopes of one text differ and are compared by
   what they open to. An envelope that does not open counts as a difference, and both texts are
   freed either way. */
static int same_opening(const char* a, size_t a_len, const char* b, size_t b_len) {
  size_t a_text_len = 0;
  size_t b_text_len = 0;
  char* a_text = opened(a, a_len, &a_text_len);
  char* b_text = opened(b, b_len, &b_text_len);
  const int same =
      a_text != NULL && b_text != NULL && same_bytes(a_text, a_text_len, b_text, b_text_len);
  quorvane_free(a_text);
  quorvane_free(b_text);
  return same;
}
/* A token opens to the user id, ":" and an envelope of its own. */
static int same_token(const char* a, size_t a_len, const char* b, size_t b_len) {
  size_t a_text_len = 0;
  size_t b_text_len = 0;
  char* a_text = opened(a, a_len, &a_text_len);
  char* b_text = opened(b, b_len, &b_text_len);
  /* More than three bytes are required so that something follows "42:". The rest is an envelope
     with its own pad, so it is opened once more instead of being compared directly. */
  const int same = a_text != NULL && b_text != NULL && a_text_len > 3 && b_text_len > 3 &&
                   memcmp(a_text, "42:", 3) == 0 && memcmp(b_text, "42:", 3) == 0 &&
                   same_opening(a_text + 3, a_text_len - 3, b_text + 3, b_text_len - 3);
  quorvane_free(a_text);
  quorvane_free(b_text);
  return same;
}
static int both_keyed_seeds(const char* a, size_t a_len, const char* b, size_t b_len) {
  /* This function answers a question, so 1 means yes, where the others return 0 for success. A yes
     shows that the seed opens under kKey and that its second field is that key; the e-mail and
     password inside are not compared. */
  return a_len == b_len && quorvane_decode_seed_with_key(a, a_len, kKey.data, kKey.size) == 1 &&
         quorvane_decode_seed_with_key(b, b_len, kKey.data, kKey.size) == 1;
}

typedef struct {
  const char* name;
  int (*plain)(char** out, size_t* out_len);
  int (*to)(const quorvane_result_storage* storage);
  /* Receives the room's text first and the plain form's second; returns non-zero when they count
     as the same result. */
  int (*alike)(const char* a, size_t a_len, const char* b, size_t b_len);
} text_function;

static void results_in_the_callers_storage(void) {
  static const text_function functions[] = {
      {"quorvane_generate_random_aes_key_string", key_plain, key_to, both_base64},
      {"quorvane_generate_salt", salt_plain, salt_to, both_hex},
      {"quorvane_compute_client_hash", hash_plain, hash_to, same_bytes},
      {"quorvane_otp_encode", encode_plain, encode_to, same_opening},
      {"quorvane_otp_decode", decode_plain, decode_to, same_bytes},
      {"quorvane_encode_seed", seed_plain, seed_to, same_opening},
      {"quorvane_encode_seed_with_key", keyed_plain, keyed_to, both_keyed_seeds},
      {"quorvane_decode_seed", field_plain, field_to, same_bytes},
      {"quorvane_compute_login_bearer_token", token_plain, token_to, same_token},
  };
  size_t i;
  /* Six bytes, as the accented letter takes two. This envelope and the seed below must exist
     before the loop, whose decoding rows read them. */
  CHECK(quorvane_otp_encode("h\xC3\xA9llo", 6, &g_envelope, &g_envelope_len) == 0);
  CHECK(quorvane_encode_seed(kEmail.data, kEmail.size, kPassword.data, kPassword.size, &g_seed,
                             &g_seed_len) == 0);
  for (i = 0; i < sizeof functions / sizeof functions[0]; ++i) {
    const text_function* f = &functions[i];
    char* plain = NULL;
    size_t plain_len = 0;
    room r = {NULL, 0, 0, 0};
    room refused = {NULL, 0, 0, 1};
    const quorvane_result_storage storage = storage_of(&r);
    const quorvane_result_storage refusing = storage_of(&refused);
    quorvane_result_storage no_allocate = storage_of(&r);
    /* It still points to r, so the count of 1 checked below proves that this call did not reach
       give_room. */
    no_allocate.allocate = NULL;
    CHECK(f->plain(&plain, &plain_len) == 0);
    CHECK(f->to(&storage) == 0);
    /* Written out instead of using CHECK, whose line number would be the same for every row, so
       that the message can name the function. The NULL test has to precede guard_intact and alike,
       which read the block. */
    if (r.calls != 1 || r.block == NULL || !guard_intact(&r) ||
        !f->alike((const char*)r.block, r.length, plain, plain_len)) {
      fprintf(stderr, "%s_to: not the result of %s\n", f->name, f->name);
      ++failures;
    }
    CHECK(f->to(&refusing) == 1 && refused.calls == 1);
    CHECK(f->to(NULL) == 1);
    CHECK(f->to(&no_allocate) == 1 && r.calls == 1);
    release_room(&r);
    quorvane_free(plain);
  }
  quorvane_free(g_envelope);
  quorvane_free(g_seed);
}

static void seeds(void) {
  static const text email = TEXT("ann@example.com");
  static const text password = TEXT("p\xC3\xA4ss");
  /* The Base64 SHA-256 digest of the e-mail, "_" and the password, which decoding a plain seed
     returns as its second field. */
  static const text digest = TEXT("XfJn49uwbuDZ/liWU2naXs3luzaT2cHqEBsFHvbIkfY=");
  char* plain = NULL;
  char* field = NULL;
  char* key = NULL;
  char* other_key = NULL;
  char* keyed = NULL;
  size_t plain_len = 0;
  size_t field_len = 0;
  size_t key_len = 0;
  size_t other_key_len = 0;
  size_t keyed_len = 0;

  CHECK(quorvane_encode_seed(email.data, email.size, password.data, password.size, &plain,
                             &plain_len) == 0);
  CHECK(quorvane_decode_seed(plain, plain_len, &field, &field_len) == 0);
  CHECK(same(field, field_len, digest));

  CHECK(quorvane_generate_random_aes_key_string(&key, &key_len) == 0);
  CHECK(quorvane_generate_random_aes_key_string(&other_key, &other_key_len) == 0);
  CHECK(quorvane_encode_seed_with_key(email.data, email.size, password.data, password.size, key,
                                      key_len, &keyed, &keyed_len) == 0);
  CHECK(quorvane_decode_seed_with_key(keyed, keyed_len, key, key_len) == 1);
  /* Under another key, either the decryption fails or the opened text does not carry that key as
     its second field; both give 0. */
  CHECK(quorvane_decode_seed_with_key(keyed, keyed_len, other_key, other_key_len) == 0);
  /* A plain seed opens to its seed text, whose "@" alone keeps it from being a Base64 AES
     envelope. */
  CHECK(quorvane_decode_seed_with_key(plain, plain_len, key, key_len) == 0);
  CHECK(quorvane_decode_seed_with_key(NULL, 0, NULL, 0) == 0);
  CHECK(quorvane_decode_seed_with_key(NULL, 8, key, key_len) == 0);

  quorvane_free(plain);
  quorvane_free(field);
  quorvane_free(key);
  quorvane_free(other_key);
  quorvane_free(keyed);
}

/* The token opens as user id ":" envelope, and that envelope as the client hash. */
static void login_bearer_token(void) {
  static const text user_id = TEXT("42");
  static const text hash = TEXT("801213e5853fd0214bf31564edc71f814c809a73968a7e357deb3b2dd0aca86a");
  char* token = NULL;
  char* inner = NULL;
  char* opened = NULL;
  size_t token_len = 0;
  size_t inner_len = 0;
  size_t opened_len = 0;

  /* The 64 characters of the hash make an inner envelope of 4 * ((128 + 2) / 3) = 172. With "42:"
     that is 175 bytes, and the token around them has 4 * ((350 + 2) / 3) = 468 characters. */
  CHECK(quorvane_compute_login_bearer_token(user_id.data, user_id.size, hash.data, hash.size,
                                            &token, &token_len) == 0);
  CHECK(quorvane_otp_decode(token, token_len, &inner, &inner_len) == 0);
  CHECK(inner != NULL && inner_len > 3 && memcmp(inner, "42:", 3) == 0);
  /* The check above does not stop the test, so the length is tested again before 3 is subtracted
     from it; a shorter text would wrap size_t to a huge value. */
  if (inner != NULL && inner_len > 3) {
    CHECK(quorvane_otp_decode(inner + 3, inner_len - 3, &opened, &opened_len) == 0);
    CHECK(same(opened, opened_len, hash));
  }
  quorvane_free(token);
  quorvane_free(inner);
  quorvane_free(opened);
}

/* quorvane_open_login_bearer_token hands over both texts, or neither. */
static void opened_login_bearer_token(void) {
  static const text user_id = TEXT("tenant:4\0002");
  static const text hash = TEXT("801213e5853fd0214bf31564edc71f814c809a73968a7e357deb3b2dd0aca86a");
  char* token = NULL;
  char* no_colon = NULL;
  char* id = NULL;
  char* opened = NULL;
  size_t token_len = 0;
  size_t no_colon_len = 0;
  size_t id_len = 0;
  size_t opened_len = 0;
  const char* not_opened[3];
  size_t not_opened_len[3];
  int i;

  CHECK(quorvane_compute_login_bearer_token(user_id.data, user_id.size, hash.data, hash.size,
                                            &token, &token_len) == 0);
  CHECK(quorvane_open_login_bearer_token(token, token_len, &id, &id_len, &opened, &opened_len) ==
        0);
  CHECK(same(id, id_len, user_id));
  CHECK(same(opened, opened_len, hash));
  quorvane_free(id);
  quorvane_free(opened);
  /* The lengths are optional. */
  id = opened = NULL;
  CHECK(quorvane_open_login_bearer_token(token, token_len, &id, NULL, &opened, NULL) == 0);
  CHECK(id != NULL && strcmp(id, "tenant:4") == 0 && opened != NULL && strlen(opened) == 64);
  quorvane_free(id);
  quorvane_free(opened);

  CHECK(quorvane_otp_encode("42", 2, &no_colon, &no_colon_len) == 0);
  not_opened[0] = no_colon;
  not_opened_len[0] = no_colon_len;
  not_opened[1] = token;
  not_opened_len[1] = token_len - 4; /* cut */
  not_opened[2] = NULL;
  not_opened_len[2] = token_len; /* NULL with a length */
  for (i = 0; i < 3; ++i) {
    id = opened = (char*)"stale";
    id_len = opened_len = 7;
    CHECK(quorvane_open_login_bearer_token(not_opened[i], not_opened_len[i], &id, &id_len, &opened,
                                           &opened_len) != 0);
    CHECK(id == NULL && id_len == 0 && opened == NULL && opened_len == 0);
  }
  /* Either place missing: nothing is handed over through the other. */
  id = opened = (char*)"stale";
  CHECK(quorvane_open_login_bearer_token(token, token_len, NULL, NULL, &opened, &opened_len) != 0);
  CHECK(opened == NULL && opened_len == 0);
  CHECK(quorvane_open_login_bearer_token(token, token_len, &id, &id_len, NULL, NULL) != 0);
  CHECK(id == NULL && id_len == 0);
  quorvane_free(token);
  quorvane_free(no_colon);
}

/* A sink that keeps what it is given and counts its calls. */
typedef struct {
  char line[128];
  size_t length;
  int calls;
} kept_line;

static void keep_line(void* context, const char* line, size_t length) {
  kept_line* kept = (kept_line*)context;
  ++kept->calls;
  kept->length = length < sizeof kept->line ? length : sizeof kept->line;
  memcpy(kept->line, line, kept->length);
}

/* A sink that opens a seed again through the plain form from inside its write: that call's line
 * reaches descriptor 1, as any plain call's, and is not taken by the first call's capture. */
typedef struct {
  const char* seed;
  size_t seed_len;
  const char* key;
  size_t key_len;
  int calls;
} reentering;

static void reenter(void* context, const char* line, size_t length) {
  reentering* again = (reentering*)context;
  (void)line;
  (void)length;
  ++again->calls;
  quorvane_decode_seed_with_key(again->seed, again->seed_len, again->key, again->key_len);
}

/* Descriptor 1 pointed at a temporary file while a call runs, to see what reached it. */
typedef struct {
  FILE* file;
  int saved;
} fd1_capture;

static fd1_capture fd1_begin(void) {
  fd1_capture capture;
  fflush(stdout);
  capture.file = tmpfile();
  capture.saved = dup(1);
  if (capture.file != NULL) dup2(fileno(capture.file), 1);
  return capture;
}

/* fd1_end puts descriptor 1 back and returns how many bytes reached it. */
static long fd1_end(fd1_capture capture) {
  long written = -1;
  dup2(capture.saved, 1);
  close(capture.saved);
  if (capture.file != NULL) {
    written = (long)lseek(fileno(capture.file), 0, SEEK_END);
    fclose(capture.file);
  }
  return written;
}

/* A keyed seed made here under kSinkKey (an AES envelope under a chosen IV, in an envelope of a
 * chosen pad), which under kSinkOtherKey decrypts to a bad padding. */
static const text kSinkSeed = TEXT(
    "EBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/EBESExQVFhcYGRobHB0eHyAhIiMk"
    "JSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/EBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi9/WlV6eyNFe2ho"
    "f3RtfG9tUmoQVlYTCURPTGxkRxllemACQ2JDAXEPS3EDFFtMR2pdPitJdlsmUUhBWU9LWEhxblcReRZdb09rUUAaVXtl"
    "fn5lSnBlU3JkWXgIQk5EUlN0YWdEeyIjQUlzX3l7R2pIGGdBa0lxSUZ4WVt6amtbSQ==");
static const text kSinkKey = TEXT("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
static const text kSinkOtherKey = TEXT("ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=");

/* The keyed seed functions' `_sink` forms hand the diagnostic line to the sink, once, and
 * nothing reaches descriptor 1; a NULL sink drops it; a call with no line leaves the sink alone. */
static void diagnostic_sink(void) {
  static const text line = TEXT("Decryption failed with status: -4304\n");
  kept_line kept;
  quorvane_diagnostic_sink sink;
  quorvane_diagnostic_sink no_write;
  fd1_capture capture;
  room r;
  quorvane_result_storage storage;
  memset(&kept, 0, sizeof kept);
  sink.write = keep_line;
  sink.context = &kept;
  no_write.write = NULL;
  no_write.context = &kept;

  capture = fd1_begin();
  CHECK(quorvane_decode_seed_with_key_sink(kSinkSeed.data, kSinkSeed.size, kSinkOtherKey.data,
                                           kSinkOtherKey.size, &sink) == 0);
  CHECK(fd1_end(capture) == 0);
  CHECK(kept.calls == 1 && same(kept.line, kept.length, line));

  memset(&kept, 0, sizeof kept);
  capture = fd1_begin();
  CHECK(quorvane_decode_seed_with_key_sink(kSinkSeed.data, kSinkSeed.size, kSinkKey.data,
                                           kSinkKey.size, &sink) == 1);
  CHECK(quorvane_decode_seed_with_key_sink(kSinkSeed.data, kSinkSeed.size, kSinkOtherKey.data,
                                           kSinkOtherKey.size, NULL) == 0);
  CHECK(quorvane_decode_seed_with_key_sink(kSinkSeed.data, kSinkSeed.size, kSinkOtherKey.data,
                                           kSinkOtherKey.size, &no_write) == 0);
  CHECK(fd1_end(capture) == 0);
  CHECK(kept.calls == 0);

  {
    reentering again;
    quorvane_diagnostic_sink outer;
    again.seed = kSinkSeed.data;
    again.seed_len = kSinkSeed.size;
    again.key = kSinkOtherKey.data;
    again.key_len = kSinkOtherKey.size;
    again.calls = 0;
    outer.write = reenter;
    outer.context = &again;
    capture = fd1_begin();
    CHECK(quorvane_decode_seed_with_key_sink(kSinkSeed.data, kSinkSeed.size, kSinkOtherKey.data,
                                             kSinkOtherKey.size, &outer) == 0);
    CHECK(fd1_end(capture) == (long)line.size);
    CHECK(again.calls == 1);
  }

  /* The plain form still writes the line to descriptor 1. */
  capture = fd1_begin();
  CHECK(quorvane_decode_seed_with_key(kSinkSeed.data, kSinkSeed.size, kSinkOtherKey.data,
                                      kSinkOtherKey.size) == 0);
  CHECK(fd1_end(capture) == (long)line.size);

  /* The encoding form gives the `_to` form's result; without a cipher failure, no line. */
  memset(&r, 0, sizeof r);
  storage = storage_of(&r);
  CHECK(quorvane_encode_seed_with_key_sink("a@b.c", 5, "pw", 2, kSinkKey.data, kSinkKey.size,
                                           &storage, &sink) == 0);
  CHECK(r.calls == 1 && r.block != NULL && kept.calls == 0);
  if (r.block != NULL) {
    CHECK(quorvane_decode_seed_with_key_sink((const char*)r.block, r.length, kSinkKey.data,
                                             kSinkKey.size, &sink) == 1);
    CHECK(guard_intact(&r));
  }
  release_room(&r);
  memset(&r, 0, sizeof r);
  storage = storage_of(&r);
  CHECK(quorvane_encode_seed_with_key_sink("a@b.c", 5, "pw", 2, "not a key", 9, &storage, &sink) ==
        1);
  CHECK(quorvane_encode_seed_with_key_sink("a@b.c", 5, "pw", 2, kSinkKey.data, kSinkKey.size, NULL,
                                           &sink) == 1);
  CHECK(kept.calls == 0);
  release_room(&r);
}

int main(void) {
  version_constants();
  random_material();
  client_hash_known_answers();
  one_time_pad_round_trips();
  absent_results();
  results_in_the_callers_storage();
  seeds();
  login_bearer_token();
  opened_login_bearer_token();
  diagnostic_sink();
  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  puts("all C interface checks passed");
  return 0;
}
