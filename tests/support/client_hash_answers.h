/* Known answers for the client hash, shared by the C++ and the C tests. Computed independently
 * with Python 3.11's hashlib:
 *   d = sha256((email + "_" + password + salt).encode()).digest()
 *   for _ in range(7): d = sha256(d).digest()
 *   d.hex()
 * where email is the normal form noted on the row. */
#ifndef QUORVANE_TESTS_SUPPORT_CLIENT_HASH_ANSWERS_H
#define QUORVANE_TESTS_SUPPORT_CLIENT_HASH_ANSWERS_H

struct client_hash_answer {
  const char* email;
  const char* password;
  const char* salt;
  const char* hash;
};

static const struct client_hash_answer client_hash_answers[] = {
    {"user.name", "hunter2", "0000000000000000000000000000000000000000000000000000000000000000",
     "801213e5853fd0214bf31564edc71f814c809a73968a7e357deb3b2dd0aca86a"},
    {"", "", "", "9e8829714febd7778d2a8c0d498e003c6532e21d58a48ece84fc0bdb31cec10d"},
    /* hashed as "\xC3\xA4" "bc" */
    {"\xC3\x84"
     "BC",
     "p\xC3\xA4ssw\xC3\xB6rd", "salt",
     "3aea2b911794e74a9e2a446b5b9ed2f97a8b519fe7d3d3e4b9a6d5fb31b73566"},
    /* U+0130 lowercases to "i" U+0307 */
    {"\xC4\xB0stanbul@example.com", "p", "s",
     "8579c88f3b91d8f733da95060661092d392d6e57368ed9a44495a48a9b7d3aed"},
};

#endif /* QUORVANE_TESTS_SUPPORT_CLIENT_HASH_ANSWERS_H */
