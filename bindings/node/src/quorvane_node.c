/* The Node.js addon over Quorvane's C interface (Node-API): each function takes its arguments'
 * UTF-8 bytes (a string's, or those of a Buffer or Uint8Array as they lie), calls the library's
 * function of the same name on the calling thread, which writes the result straight into room the
 * addon gives it, and turns the result into a string, null or a boolean. No operation's logic lives
 * here. The addon keeps no state, so every worker thread may load and call it. */
#define _DEFAULT_SOURCE /* explicit_bzero */
/* Node-API 8, unless the build asks for another. NAPI_EXPERIMENTAL declares, in the headers of
 * Node.js 18.18 and 20.4 on, node_api_create_external_string_latin1, which Node-API 10 made stable;
 * the addon is built at install against the headers of the Node.js that runs it, so whether it
 * uses the function is decided here, at build time (see QUORVANE_EXTERNAL_STRINGS). */
#ifndef NAPI_VERSION
#define NAPI_VERSION 8
#endif
#define NAPI_EXPERIMENTAL
#include <node_api.h>

#if defined(NODE_API_EXPERIMENTAL_HAS_EXTERNAL_STRINGS) || NAPI_VERSION >= 10
#define QUORVANE_EXTERNAL_STRINGS 1
#else
#define QUORVANE_EXTERNAL_STRINGS 0
#endif

#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <quorvane/quorvane.h>

/* kInlineBytes holds the UTF-8 of any string of up to 255 UTF-16 units (three bytes each at most)
 * and Node-API's NUL, on the stack; longer arguments and results take room of their own. */
enum { kMaxTexts = 3, kInlineBytes = 768 };

/* An argument's UTF-8 bytes, a string's or a Uint8Array's (a Buffer is one), copied into the
 * inline buffer when they fit, or else into one of the addon's own. The bytes are wiped when
 * released, since arguments are passwords, keys and client hashes. A Uint8Array's bytes are
 * copied too: another thread may write to shared memory while the library reads them. */
typedef struct {
  char* data;
  size_t size;
  char inline_bytes[kInlineBytes];
} Text;

/* Argument outcomes: the bytes are there, the value is not text (absent result), or an
 * exception is pending. */
enum { kText = 1, kNotText = 0, kThrown = -1 };

static void release_text(Text* text) {
  if (text->data == NULL) return;
  explicit_bzero(text->data, text->size);
  if (text->data != text->inline_bytes) free(text->data);
  text->data = NULL;
}

/* take_room points `text` at room for `size` bytes: the inline buffer or a new one. False when
 * there is no memory. */
static bool take_room(Text* text, size_t size) {
  text->data = text->inline_bytes;
  if (size <= kInlineBytes) return true;
  text->data = malloc(size);
  return text->data != NULL;
}

/* take_buffer is take_room with the exception pending when there is no memory. */
static bool take_buffer(napi_env env, Text* text, size_t size) {
  if (take_room(text, size)) return true;
  napi_throw_error(env, NULL, "out of memory");
  return false;
}

/* not_text throws for an argument that is neither a string nor a Uint8Array. The package's
 * JavaScript face checks every argument first, with Node.js's own messages; this guard only keeps
 * the addon memory-safe when called around it. */
static int not_text(napi_env env) {
  napi_throw_type_error(env, "ERR_INVALID_ARG_TYPE", "not a string or a Uint8Array");
  return kThrown;
}

/* as_bytes copies a Uint8Array's bytes; kThrown (a TypeError) for any other object. */
static int as_bytes(napi_env env, napi_value value, Text* text) {
  bool typed = false;
  if (napi_is_typedarray(env, value, &typed) != napi_ok) return kThrown;
  napi_typedarray_type kind = napi_int8_array;
  void* data = NULL;
  size_t length = 0;
  if (typed && napi_get_typedarray_info(env, value, &kind, &length, &data, NULL, NULL) != napi_ok)
    return kThrown;
  if (!typed || kind != napi_uint8_array) return not_text(env);
  if (!take_buffer(env, text, length)) return kThrown;
  if (length > 0) memcpy(text->data, data, length);
  text->size = length;
  return kText;
}

/* has_lone_surrogate tells whether a string holds a UTF-16 surrogate without its partner. */
static int has_lone_surrogate(napi_env env, napi_value value, int* lone) {
  size_t units = 0;
  if (napi_get_value_string_utf16(env, value, NULL, 0, &units) != napi_ok) return kThrown;
  char16_t* buffer = malloc((units + 1) * sizeof *buffer);
  if (buffer == NULL) {
    napi_throw_error(env, NULL, "out of memory");
    return kThrown;
  }
  if (napi_get_value_string_utf16(env, value, buffer, units + 1, &units) != napi_ok) {
    free(buffer);
    return kThrown;
  }
  *lone = 0;
  for (size_t i = 0; i < units && !*lone; ++i) {
    const char16_t unit = buffer[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && buffer[i + 1] >= 0xDC00 &&
        buffer[i + 1] <= 0xDFFF)
      ++i;
    else if (unit >= 0xD800 && unit <= 0xDFFF)
      *lone = 1;
  }
  explicit_bzero(buffer, units * sizeof *buffer);
  free(buffer);
  return kText;
}

/* as_text takes a string's UTF-8 form. Node-API silently writes U+FFFD for a lone surrogate;
 * such a string is not text (as invalid UTF-8 is not in the library), so a U+FFFD in the bytes
 * sends the string to the exact test. */
static int as_text(napi_env env, napi_value value, Text* text) {
  text->data = NULL;
  text->size = 0;
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return kThrown;
  if (type == napi_object) return as_bytes(env, value, text);
  if (type != napi_string) return not_text(env);
  /* The length in UTF-16 units is the engine's own, with no pass over the characters; each unit
   * takes at most three bytes of UTF-8 (a pair, two units, takes four), so the UTF-8 is written
   * in one pass, into room that holds it whole. */
  size_t units = 0;
  if (napi_get_value_string_utf16(env, value, NULL, 0, &units) != napi_ok) return kThrown;
  size_t room = 3 * units + 1;  /* with Node-API's NUL */
  if (!take_room(text, room)) { /* then the exact length, at the cost of a pass */
    if (napi_get_value_string_utf8(env, value, NULL, 0, &room) != napi_ok) return kThrown;
    if (!take_buffer(env, text, ++room)) return kThrown;
  }
  if (napi_get_value_string_utf8(env, value, text->data, room, &text->size) != napi_ok) {
    release_text(text);
    return kThrown;
  }
  /* One byte for every unit: every character is ASCII, so no U+FFFD was written for a lone
   * surrogate (nor is one there). */
  if (text->size == units) return kText;
  /* memchr finds each candidate lead byte at memory speed; most texts hold none. */
  static const char kReplacement[] = "\xEF\xBF\xBD";
  const char* const end = text->data + text->size;
  for (const char* at = text->data; (at = memchr(at, 0xEF, (size_t)(end - at))) != NULL; ++at) {
    if (end - at < 3 || memcmp(at, kReplacement, 3) != 0) continue;
    int lone = 0;
    if (has_lone_surrogate(env, value, &lone) != kText) {
      release_text(text);
      return kThrown;
    }
    if (lone) {
      release_text(text);
      return kNotText;
    }
    break;
  }
  return kText;
}

/* as_texts takes the first `count` arguments (a missing one is undefined; one beyond them is not
 * read): kText when all are text, kNotText when one is not (and every argument is a string or a
 * Uint8Array), kThrown otherwise. On any outcome but kText nothing is held. */
static int as_texts(napi_env env, napi_callback_info info, size_t count, Text* texts) {
  napi_value values[kMaxTexts];
  size_t argc = count;
  if (napi_get_cb_info(env, info, &argc, values, NULL, NULL) != napi_ok) return kThrown;
  for (size_t i = 0; i < count; ++i) texts[i].data = NULL;
  int outcome = kText;
  for (size_t i = 0; i < count; ++i) {
    const int one = as_text(env, values[i], &texts[i]);
    if (one == kThrown) {
      outcome = kThrown;
      break;
    }
    if (one == kNotText) outcome = kNotText;
  }
  if (outcome != kText)
    for (size_t i = 0; i < count; ++i) release_text(&texts[i]);
  return outcome;
}

/* The keyed seed functions' diagnostic line, handed over by the library's sink and written through
 * process.stdout once the call is done, as the program's own writes are. */
typedef struct {
  char line[96];
  size_t length;
} Line;

/* take_line is the quorvane_diagnostic_sink's write: it keeps the line (it ends in a line feed). */
static void take_line(void* context, const char* line, size_t length) {
  Line* kept = context;
  if (length > sizeof kept->line) length = sizeof kept->line;
  memcpy(kept->line, line, length);
  kept->length = length;
}

/* write_line calls process.stdout.write(line) when a line was kept; false when it threw. */
static bool write_line(napi_env env, const Line* kept) {
  if (kept->length == 0) return true;
  napi_value global = NULL, process = NULL, stdout_value = NULL, write = NULL, line = NULL;
  napi_valuetype type = napi_undefined;
  if (napi_get_global(env, &global) != napi_ok ||
      napi_get_named_property(env, global, "process", &process) != napi_ok ||
      napi_get_named_property(env, process, "stdout", &stdout_value) != napi_ok ||
      napi_get_named_property(env, stdout_value, "write", &write) != napi_ok ||
      napi_typeof(env, write, &type) != napi_ok)
    return false;
  if (type != napi_function) return true;
  return napi_create_string_latin1(env, kept->line, kept->length, &line) == napi_ok &&
         napi_call_function(env, stdout_value, write, 1, &line, NULL) == napi_ok;
}

static napi_value null_value(napi_env env) {
  napi_value result = NULL;
  napi_get_null(env, &result);
  return result;
}

/* The room a text result is written into: the inline buffer when it fits, or else one of the
 * addon's own, which a long ASCII result's string may keep (see deliver). */
typedef struct {
  char* room;
  size_t length;
  char inline_bytes[kInlineBytes];
} Result;

/* allocate_result is the library's quorvane_result_storage.allocate over a Result. */
static char* allocate_result(void* context, size_t length) {
  Result* result = context;
  result->length = length;
  result->room = length <= kInlineBytes ? result->inline_bytes : malloc(length);
  return result->room;
}

/* release_result wipes and frees the room, if any. */
static void release_result(Result* result) {
  if (result->room == NULL) return;
  explicit_bzero(result->room, result->length);
  if (result->room != result->inline_bytes) free(result->room);
  result->room = NULL;
}

/* A result of at least kExternalBytes becomes an external string when it is ASCII: the engine reads
 * it where the library wrote it. Below that, the engine's own copy costs less than an external
 * string; from 128 KiB on, the copy is a large object of the engine's, which costs several times
 * more. Above kExternalMost the engine is left to refuse the string, as any string too long for it
 * (kExternalMost is below its limit on every platform). */
enum { kExternalBytes = 96 * 1024 };
static const size_t kExternalMost = ((size_t)1 << 28) - 16;

/* is_ascii tells whether every byte is below 0x80. The bytes may be a secret, so they are folded
 * into one value tested once: the engine tells as much, which keeps an ASCII string one byte a
 * character. */
static bool is_ascii(const char* bytes, size_t length) {
  uint64_t folded[4] = {0, 0, 0, 0};
  size_t at = 0;
  for (; at + sizeof folded <= length; at += sizeof folded) {
    uint64_t words[4];
    memcpy(words, bytes + at, sizeof words);
    for (size_t i = 0; i < 4; ++i) folded[i] |= words[i];
  }
  uint64_t all = folded[0] | folded[1] | folded[2] | folded[3];
  for (; at < length; ++at) all |= (unsigned char)bytes[at];
  return (all & UINT64_C(0x8080808080808080)) == 0;
}

/* release_external wipes and frees an external string's room once the engine is done with it (with
 * no environment when the environment went first), and takes its length off the external memory
 * reported to the engine. */
#if QUORVANE_EXTERNAL_STRINGS
static void release_external(node_api_basic_env env, void* room, void* length) {
  explicit_bzero(room, (size_t)(uintptr_t)length);
  free(room);
  int64_t adjusted = 0;
  if (env != NULL) napi_adjust_external_memory(env, -(int64_t)(uintptr_t)length, &adjusted);
}

/* as_external makes an external one-byte string over a long result's room, which the string then
 * owns; false when the engine makes none (the room is still the caller's).
 * The room's length is reported to the engine as external memory, so that it counts towards the
 * collections that release it. */
static bool as_external(napi_env env, Result* result, napi_value* string) {
  if (result->length > kExternalMost) return false;
  int64_t adjusted = 0;
  const int64_t length = (int64_t)result->length;
  if (napi_adjust_external_memory(env, length, &adjusted) != napi_ok) return false;
  bool copied = false;
  /* On success the string owns the room; when the engine copied the bytes instead, it has
   * already called release_external. */
  if (node_api_create_external_string_latin1(env, result->room, result->length, release_external,
                                             (void*)(uintptr_t)result->length, string,
                                             &copied) == napi_ok) {
    result->room = NULL;
    return true;
  }
  napi_adjust_external_memory(env, -length, &adjusted);
  return false;
}
#else
/* as_external makes no external string: these headers declare no such function. */
static bool as_external(napi_env env, Result* result, napi_value* string) {
  (void)env;
  (void)result;
  (void)string;
  return false;
}
#endif

/* deliver turns a text result into a string, or null when it is absent, and wipes and frees the
 * room it was written into unless the string keeps it. A result that is ASCII by construction
 * (`ascii`; every one but an opened text's) is a Latin-1 string to the engine, which then skips the
 * UTF-8 decoding. A result longer than the engine's longest string throws the Error Node throws for
 * one (the engine refuses it without an exception of its own). */
static napi_value deliver(napi_env env, int status, Result* out, bool ascii) {
  if (status != 0) {
    release_result(out);
    return null_value(env);
  }
  const char* const bytes = out->room;
  const size_t length = out->length;
  if (length >= kExternalBytes && !ascii) ascii = is_ascii(bytes, length);
  napi_value result = NULL;
  if (ascii && length >= kExternalBytes && as_external(env, out, &result)) return result;
  const napi_status made = ascii ? napi_create_string_latin1(env, bytes, length, &result)
                                 : napi_create_string_utf8(env, bytes, length, &result);
  if (made != napi_ok) {
    result = NULL;
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && !pending)
      napi_throw_error(env, "ERR_STRING_TOO_LONG",
                       "Cannot create a string longer than the engine's longest string");
  }
  release_result(out);
  return result;
}

typedef const quorvane_result_storage Storage;
typedef int (*Text0)(Storage*);
typedef int (*Text1)(const char*, size_t, Storage*);
typedef int (*Text2)(const char*, size_t, const char*, size_t, Storage*);
typedef int (*Text3)(const char*, size_t, const char*, size_t, const char*, size_t, Storage*);

/* kAscii marks the operations whose results are ASCII by construction (hex, Base64 and envelopes);
 * kUtf8 those that return an opened text. */
enum { kUtf8 = 0, kAscii = 1 };

/* call_text runs a text operation on the first `count` arguments. */
static napi_value call_text(napi_env env, napi_callback_info info, size_t count, bool ascii,
                            Text1 f1, Text2 f2, Text3 f3) {
  Text texts[kMaxTexts];
  const int outcome = as_texts(env, info, count, texts);
  if (outcome == kThrown) return NULL;
  if (outcome == kNotText) return null_value(env);
  Result out;
  out.room = NULL;
  out.length = 0;
  const quorvane_result_storage storage = {allocate_result, &out};
  int status = 1;
  if (count == 1)
    status = f1(texts[0].data, texts[0].size, &storage);
  else if (count == 2)
    status = f2(texts[0].data, texts[0].size, texts[1].data, texts[1].size, &storage);
  else
    status = f3(texts[0].data, texts[0].size, texts[1].data, texts[1].size, texts[2].data,
                texts[2].size, &storage);
  for (size_t i = 0; i < count; ++i) release_text(&texts[i]);
  return deliver(env, status, &out, ascii);
}

/* call_generate runs an operation that takes no argument. */
static napi_value call_generate(napi_env env, Text0 f0) {
  Result out;
  out.room = NULL;
  out.length = 0;
  const quorvane_result_storage storage = {allocate_result, &out};
  const int status = f0(&storage);
  return deliver(env, status, &out, kAscii);
}

static napi_value generate_random_aes_key_string(napi_env env, napi_callback_info info) {
  (void)info;
  return call_generate(env, quorvane_generate_random_aes_key_string_to);
}

static napi_value generate_salt(napi_env env, napi_callback_info info) {
  (void)info;
  return call_generate(env, quorvane_generate_salt_to);
}

static napi_value compute_client_hash(napi_env env, napi_callback_info info) {
  return call_text(env, info, 3, kAscii, NULL, NULL, quorvane_compute_client_hash_to);
}

static napi_value otp_encode(napi_env env, napi_callback_info info) {
  return call_text(env, info, 1, kAscii, quorvane_otp_encode_to, NULL, NULL);
}

static napi_value otp_decode(napi_env env, napi_callback_info info) {
  return call_text(env, info, 1, kUtf8, quorvane_otp_decode_to, NULL, NULL);
}

/* encode_seed_with_key is call_text for the keyed seed, whose diagnostic line goes through
 * process.stdout after the result is made. The keyed forms are functions of their own, so that
 * the number of arguments never chooses the form here. */
static napi_value encode_seed_with_key(napi_env env, napi_callback_info info) {
  Text texts[3];
  const int outcome = as_texts(env, info, 3, texts);
  if (outcome == kThrown) return NULL;
  if (outcome == kNotText) return null_value(env);
  Result out;
  out.room = NULL;
  out.length = 0;
  Line kept;
  kept.length = 0;
  const quorvane_result_storage storage = {allocate_result, &out};
  const quorvane_diagnostic_sink sink = {take_line, &kept};
  const int status =
      quorvane_encode_seed_with_key_sink(texts[0].data, texts[0].size, texts[1].data, texts[1].size,
                                         texts[2].data, texts[2].size, &storage, &sink);
  for (size_t i = 0; i < 3; ++i) release_text(&texts[i]);
  napi_value result = deliver(env, status, &out, kAscii);
  return result != NULL && write_line(env, &kept) ? result : NULL;
}

static napi_value encode_seed(napi_env env, napi_callback_info info) {
  return call_text(env, info, 2, kAscii, NULL, quorvane_encode_seed_to, NULL);
}

static napi_value decode_seed(napi_env env, napi_callback_info info) {
  return call_text(env, info, 1, kUtf8, quorvane_decode_seed_to, NULL, NULL);
}

static napi_value decode_seed_with_key(napi_env env, napi_callback_info info) {
  Text texts[2];
  const int outcome = as_texts(env, info, 2, texts);
  if (outcome == kThrown) return NULL;
  int opens = 0;
  Line kept;
  kept.length = 0;
  if (outcome == kText) {
    const quorvane_diagnostic_sink sink = {take_line, &kept};
    opens = quorvane_decode_seed_with_key_sink(texts[0].data, texts[0].size, texts[1].data,
                                               texts[1].size, &sink);
    release_text(&texts[0]);
    release_text(&texts[1]);
  }
  napi_value result = NULL;
  if (napi_get_boolean(env, opens == 1, &result) != napi_ok || !write_line(env, &kept)) return NULL;
  return result;
}

static napi_value compute_login_bearer_token(napi_env env, napi_callback_info info) {
  return call_text(env, info, 2, kAscii, NULL, quorvane_compute_login_bearer_token_to, NULL);
}

/* open_text turns an opened text of the library into a string and frees the library's buffer,
 * which wipes it. */
static napi_value open_text(napi_env env, char* text, size_t length) {
  napi_value result = NULL;
  if (napi_create_string_utf8(env, text, length, &result) != napi_ok) result = NULL;
  quorvane_free(text);
  return result;
}

/* open_login_bearer_token gives [userId, clientHash], or null when the token does not open. */
static napi_value open_login_bearer_token(napi_env env, napi_callback_info info) {
  Text texts[1];
  const int outcome = as_texts(env, info, 1, texts);
  if (outcome == kThrown) return NULL;
  if (outcome == kNotText) return null_value(env);
  char* user_id = NULL;
  char* client_hash = NULL;
  size_t user_id_len = 0;
  size_t client_hash_len = 0;
  const int status = quorvane_open_login_bearer_token(texts[0].data, texts[0].size, &user_id,
                                                      &user_id_len, &client_hash, &client_hash_len);
  release_text(&texts[0]);
  if (status != 0) return null_value(env);
  napi_value pair = NULL;
  napi_value user = open_text(env, user_id, user_id_len);
  napi_value hash = open_text(env, client_hash, client_hash_len);
  if (user == NULL || hash == NULL || napi_create_array_with_length(env, 2, &pair) != napi_ok ||
      napi_set_element(env, pair, 0, user) != napi_ok ||
      napi_set_element(env, pair, 1, hash) != napi_ok)
    return NULL;
  return pair;
}

NAPI_MODULE_INIT() {
  const napi_property_descriptor functions[] = {
      {"generateRandomAESKeyString", NULL, generate_random_aes_key_string, NULL, NULL, NULL,
       napi_enumerable, NULL},
      {"generateSalt", NULL, generate_salt, NULL, NULL, NULL, napi_enumerable, NULL},
      {"computeClientHash", NULL, compute_client_hash, NULL, NULL, NULL, napi_enumerable, NULL},
      {"otpEncode", NULL, otp_encode, NULL, NULL, NULL, napi_enumerable, NULL},
      {"otpDecode", NULL, otp_decode, NULL, NULL, NULL, napi_enumerable, NULL},
      {"encodeSeed", NULL, encode_seed, NULL, NULL, NULL, napi_enumerable, NULL},
      {"decodeSeed", NULL, decode_seed, NULL, NULL, NULL, napi_enumerable, NULL},
      {"encodeSeedWithKey", NULL, encode_seed_with_key, NULL, NULL, NULL, napi_enumerable, NULL},
      {"decodeSeedWithKey", NULL, decode_seed_with_key, NULL, NULL, NULL, napi_enumerable, NULL},
      {"computeLoginBearerToken", NULL, compute_login_bearer_token, NULL, NULL, NULL,
       napi_enumerable, NULL},
      {"openLoginBearerToken", NULL, open_login_bearer_token, NULL, NULL, NULL, napi_enumerable,
       NULL},
  };
  if (napi_define_properties(env, exports, sizeof functions / sizeof functions[0], functions) !=
      napi_ok)
    return NULL;
  napi_value number = NULL;
  napi_value line = NULL;
  if (napi_create_double(env, QuorvaneVersionNumber, &number) != napi_ok ||
      napi_create_string_utf8(env, (const char*)QuorvaneVersionString, NAPI_AUTO_LENGTH, &line) !=
          napi_ok ||
      napi_set_named_property(env, exports, "versionNumber", number) != napi_ok ||
      napi_set_named_property(env, exports, "versionString", line) != napi_ok)
    return NULL;
  return exports;
}
