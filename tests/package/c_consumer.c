/* A C program using the installed library: wraps a text, opens it, checks a seed. */
#include <quorvane/quorvane.h>

#include <stdio.h>
#include <string.h>

/* Chains the library calls into one flag, which picks both the printed word and the exit status. */
int main(void) {
  static const char text[] = "from C";
  char* envelope = NULL;
  char* opened = NULL;
  char* key = NULL;
  char* seed = NULL;
  size_t envelope_len = 0;
  size_t opened_len = 0;
  size_t key_len = 0;
  size_t seed_len = 0;
  /* The chain stops at the first failure, so no later call reads an output that was not produced;
     the last call signals success with 1, not 0. */
  int ok =
      quorvane_otp_encode(text, strlen(text), &envelope, &envelope_len) == 0 &&
      quorvane_otp_decode(envelope, envelope_len, &opened, &opened_len) == 0 &&
      opened_len == strlen(text) && memcmp(opened, text, opened_len) == 0 &&
      quorvane_generate_random_aes_key_string(&key, &key_len) == 0 &&
      quorvane_encode_seed_with_key("a@b.c", 5, "pw", 2, key, key_len, &seed, &seed_len) == 0 &&
      quorvane_decode_seed_with_key(seed, seed_len, key, key_len) == 1;
  /* Reached after a broken chain too, with the outputs of skipped calls still NULL. */
  quorvane_free(envelope);
  quorvane_free(opened);
  quorvane_free(key);
  quorvane_free(seed);
  printf("C consumer: %s, version %.1f\n", ok ? "ok" : "FAILED", QuorvaneVersionNumber);
  return ok ? 0 : 1;
}
