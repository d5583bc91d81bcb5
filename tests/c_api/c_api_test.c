/* The C interface from C: every function, its results, its absences and its buffers. */
#include <quorvane/quorvane.h>

#include <stdio.h>
#include <string.h>

#include "support/client_hash_answers.h"

static int failures = 0;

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

#define TEXT(literal) \
  { literal, sizeof(literal) - 1 }

static int same(const char* buffer, size_t length, text expected) {
  return buffer != NULL && length == expected.size && memcmp(buffer, expected.data, length) == 0 &&
         buffer[length] == '\0';
}

static int all_of(const char* buffer, size_t length, const char* alphabet) {
  return strspn(buffer, alphabet) == length;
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
  CHECK(key != NULL && key_len == 44 && strlen(key) == 44 && key[43] == '=' &&
        all_of(key, 43, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
  CHECK(other != NULL && strcmp(key, other) != 0);
  CHECK(salt != NULL && salt_len == 64 && all_of(salt, 64, "0123456789abcdef"));
  /* The length is optional. */
  quorvane_free(salt);
  salt = NULL;
  CHECK(quorvane_generate_salt(&salt, NULL) == 0 && salt != NULL && strlen(salt) == 64);
  quorvane_free(key);
  quorvane_free(other);
  quorvane_free(salt);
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
    CHECK(quorvane_compute_client_hash(NULL, 0, NULL, 0, NULL, 0, &hash, NULL) == 0);
    CHECK(same(hash, 64, expected));
    quorvane_free(hash);
  }
}

static void one_time_pad_round_trips(void) {
  static const text texts[] = {
      {NULL, 0}, TEXT(""), TEXT("hello"), TEXT("a\0b\0"), TEXT("\xE2\x82\xAC \xF0\x9F\x94\x91"),
  };
  size_t i;
  for (i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
    char* envelope = NULL;
    char* opened = NULL;
    size_t envelope_len = 1;
    size_t opened_len = 1;
    CHECK(quorvane_otp_encode(texts[i].data, texts[i].size, &envelope, &envelope_len) == 0);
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
}

/* Each absent result leaves NULL and 0 in the out-parameters, whatever they held. */
static void absent_results(void) {
  static const text bad_utf8 = TEXT("\xC0\x80");
  static const text not_envelopes[] = {
      TEXT(""), TEXT("AA=="), TEXT("AAA "), TEXT("AAB="), {NULL, 4},
  };
  char sentinel = 'x';
  char* out = &sentinel;
  size_t out_len = 7;
  size_t i;

  CHECK(quorvane_otp_encode(bad_utf8.data, bad_utf8.size, &out, &out_len) != 0);
  CHECK(out == NULL && out_len == 0);
  for (i = 0; i < sizeof not_envelopes / sizeof not_envelopes[0]; ++i) {
    out = &sentinel;
    out_len = 7;
    CHECK(quorvane_otp_decode(not_envelopes[i].data, not_envelopes[i].size, &out, &out_len) != 0);
    CHECK(out == NULL && out_len == 0);
  }
  out = &sentinel;
  CHECK(quorvane_compute_client_hash("a", 1, bad_utf8.data, bad_utf8.size, "", 0, &out, NULL) != 0);
  CHECK(out == NULL);
  CHECK(quorvane_compute_client_hash(NULL, 1, "", 0, "", 0, &out, NULL) != 0);
  CHECK(quorvane_encode_seed(bad_utf8.data, bad_utf8.size, "", 0, &out, NULL) != 0);
  CHECK(quorvane_encode_seed_with_key("a", 1, "b", 1, "short", 5, &out, NULL) != 0);
  CHECK(quorvane_decode_seed("AAAA", 4, &out, NULL) != 0); /* opens, but holds no ":" */
  CHECK(quorvane_compute_login_bearer_token(bad_utf8.data, bad_utf8.size, "", 0, &out, NULL) != 0);
  CHECK(out == NULL);
  /* Without somewhere to put it there is no result. */
  CHECK(quorvane_generate_salt(NULL, &out_len) != 0 && out_len == 0);
  CHECK(quorvane_otp_encode("a", 1, NULL, NULL) != 0);
}

static void seeds(void) {
  static const text email = TEXT("ann@example.com");
  static const text password = TEXT("p\xC3\xA4ss");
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
  CHECK(quorvane_decode_seed_with_key(keyed, keyed_len, other_key, other_key_len) == 0);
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

  CHECK(quorvane_compute_login_bearer_token(user_id.data, user_id.size, hash.data, hash.size,
                                            &token, &token_len) == 0);
  CHECK(quorvane_otp_decode(token, token_len, &inner, &inner_len) == 0);
  CHECK(inner != NULL && inner_len > 3 && memcmp(inner, "42:", 3) == 0);
  if (inner != NULL && inner_len > 3) {
    CHECK(quorvane_otp_decode(inner + 3, inner_len - 3, &opened, &opened_len) == 0);
    CHECK(same(opened, opened_len, hash));
  }
  quorvane_free(token);
  quorvane_free(inner);
  quorvane_free(opened);
}

int main(void) {
  version_constants();
  random_material();
  client_hash_known_answers();
  one_time_pad_round_trips();
  absent_results();
  seeds();
  login_bearer_token();
  if (failures != 0) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    return 1;
  }
  puts("all C interface checks passed");
  return 0;
}
