/* The JNI library of the Java package over Quorvane's C interface: each native method of
 * dev.quorvane.Quorvane takes its arguments (a String or a char[] each), converts their UTF-16 to
 * UTF-8 strictly with ICU (a lone surrogate is no text: the result is absent), calls the
 * library's function on the calling thread, which writes the result straight into room given
 * here, and converts the result's UTF-8 to UTF-16 as strictly. No operation's logic lives here.
 *
 * JNI's own UTF functions (GetStringUTFChars, NewStringUTF) speak Modified UTF-8, which writes NUL
 * as two bytes and an astral character as two three-byte surrogates, so they are never used for
 * a text. Every native copy of an argument or a result, in UTF-16 or UTF-8, is wiped before its
 * room is given back. Nothing is kept between calls: no JNI reference, no state; any thread may
 * call. The only exported symbol is JNI_OnLoad, which registers the methods. */
#define _DEFAULT_SOURCE /* explicit_bzero */
#include <jni.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <quorvane/quorvane.h>

/* Texts of up to kInlineUnits UTF-16 units (three UTF-8 bytes each at most) and results of up to
 * kInlineBytes bytes stay on the stack; longer ones take room of their own. */
enum { kMaxTexts = 3, kInlineUnits = 256, kInlineBytes = 3 * kInlineUnits };

/* Arguments' UTF-16 units are read and converted kPieceUnits at a time. */
enum { kPieceUnits = 2048 };

/* ICU converts at most INT32_MAX units a call; longer texts are converted in pieces of kPiece
 * units (or bytes), which stay below that in either direction. */
static const size_t kPiece = (size_t)1 << 28;

/* The operations, in the order of the Java class's constants (Quorvane.java). */
enum {
  kGenerateRandomAESKeyString,
  kGenerateSalt,
  kComputeClientHash,
  kOtpEncode,
  kOtpDecode,
  kEncodeSeed,
  kEncodeSeedWithKey,
  kDecodeSeed,
  kComputeLoginBearerToken,
  kOperations
};

typedef const quorvane_result_storage Storage;
typedef int (*Text0)(Storage*);
typedef int (*Text1)(const char*, size_t, Storage*);
typedef int (*Text2)(const char*, size_t, const char*, size_t, Storage*);
typedef int (*Text3)(const char*, size_t, const char*, size_t, const char*, size_t, Storage*);

typedef struct {
  int arguments;
  Text0 f0;
  Text1 f1;
  Text2 f2;
  Text3 f3;
} Operation;

static const Operation kTable[kOperations] = {
    [kGenerateRandomAESKeyString] = {0, quorvane_generate_random_aes_key_string_to, NULL, NULL,
                                     NULL},
    [kGenerateSalt] = {0, quorvane_generate_salt_to, NULL, NULL, NULL},
    [kComputeClientHash] = {3, NULL, NULL, NULL, quorvane_compute_client_hash_to},
    [kOtpEncode] = {1, NULL, quorvane_otp_encode_to, NULL, NULL},
    [kOtpDecode] = {1, NULL, quorvane_otp_decode_to, NULL, NULL},
    [kEncodeSeed] = {2, NULL, NULL, quorvane_encode_seed_to, NULL},
    [kEncodeSeedWithKey] = {3, NULL, NULL, NULL, quorvane_encode_seed_with_key_to},
    [kDecodeSeed] = {1, NULL, quorvane_decode_seed_to, NULL, NULL},
    [kComputeLoginBearerToken] = {2, NULL, NULL, quorvane_compute_login_bearer_token_to, NULL},
};

/* Argument outcomes: the bytes are there, the value is not text (absent result), or an exception
 * is pending. */
enum { kText = 1, kNotText = 0, kThrown = -1 };

static void throw_out_of_memory(JNIEnv* env) {
  jclass error = (*env)->FindClass(env, "java/lang/OutOfMemoryError");
  if (error != NULL) (*env)->ThrowNew(env, error, "Quorvane: no memory for a text's native copy");
}

/* room_for gives `size` bytes: the inline buffer when they fit, or else new room (NULL when there
 * is no memory). */
static void* room_for(void* inline_room, size_t inline_size, size_t size) {
  return size <= inline_size ? inline_room : malloc(size);
}

/* wipe_and_release wipes `size` bytes at `room` and frees the room unless it is the inline one. */
static void wipe_and_release(void* room, size_t size, const void* inline_room) {
  if (room == NULL) return;
  explicit_bzero(room, size);
  if (room != inline_room) free(room);
}

/* An argument's UTF-8 bytes. */
typedef struct {
  char* data;
  size_t size; /* the bytes written */
  size_t room; /* the bytes at data, all wiped on release */
  char inline_bytes[kInlineBytes];
} Text;

static void release_text(Text* text) {
  wipe_and_release(text->data, text->room, text->inline_bytes);
  text->data = NULL;
  text->size = 0;
  text->room = 0;
}

/* ascii_prefix writes the leading ASCII units of `units` as bytes to `out`, a block at a time while
 * they last, and returns how many it wrote. (ICU's conversion takes about a nanosecond a unit
 * even for ASCII; this loop, which the compiler vectorises, a fraction of that.) Whether a text
 * is ASCII, and where its first other character stands, shows in the time taken, as it does in
 * any UTF-8 conversion. */
static size_t ascii_prefix(const jchar* units, size_t count, char* out) {
  enum { kBlock = 32 };
  size_t at = 0;
  for (; at + kBlock <= count; at += kBlock) {
    jchar folded = 0;
    for (size_t i = 0; i < kBlock; ++i) folded = (jchar)(folded | units[at + i]);
    if (folded >= 0x80) break;
    for (size_t i = 0; i < kBlock; ++i) out[at + i] = (char)units[at + i];
  }
  for (; at < count && units[at] < 0x80; ++at) out[at] = (char)units[at];
  return at;
}

/* to_utf8 appends the UTF-8 of `count` UTF-16 units (at most kPieceUnits, a whole number of
 * characters unless a surrogate is lone) to `text`, which has room for three bytes a unit;
 * false when a unit is a surrogate without its partner. */
static int to_utf8(const jchar* units, size_t count, Text* text) {
  const size_t ascii = ascii_prefix(units, count, text->data + text->size);
  text->size += ascii;
  if (ascii == count) return 1;
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = 0;
  u_strToUTF8(text->data + text->size, (int32_t)(3 * (count - ascii)), &written,
              (const UChar*)(units + ascii), (int32_t)(count - ascii), &status);
  if (U_FAILURE(status)) return 0;
  text->size += (size_t)written;
  return 1;
}

/* How an argument comes: a String, a char[], or a byte[] that the Java class made of a String that
 * must be ASCII to be valid at all (an envelope, a seed, a token, a key text): String.getBytes of
 * ISO-8859-1, the JVM's fastest, gives the very bytes of such a text, and bytes that no such text
 * can hold (0x80 and above, and the '?' of a character beyond U+00FF) for any other, so that the
 * result is the same as for its UTF-8. */
enum { kString = 0, kChars = 1, kBytes = 2 };

/* take_bytes copies a byte[] into room of the binding's own. */
static int take_bytes(JNIEnv* env, jobject value, Text* text) {
  const jsize length = (*env)->GetArrayLength(env, (jarray)value);
  const size_t room = length == 0 ? 1 : (size_t)length;
  text->data = room_for(text->inline_bytes, sizeof text->inline_bytes, room);
  if (text->data == NULL) {
    throw_out_of_memory(env);
    return kThrown;
  }
  text->room = room;
  (*env)->GetByteArrayRegion(env, (jbyteArray)value, 0, length, (jbyte*)text->data);
  text->size = (size_t)length;
  return kText;
}

/* take_text copies a String's or a char[]'s UTF-16 units, a piece at a time, into room of the
 * binding's own on the stack (never the JVM's), and converts each piece to UTF-8 in `text`; the
 * units are wiped after. A long text thus never stands whole in UTF-16 outside the JVM. */
static int take_text(JNIEnv* env, jobject value, int kind, Text* text) {
  text->data = NULL;
  text->size = 0;
  text->room = 0;
  if (kind == kBytes) return take_bytes(env, value, text);
  const int is_chars = kind == kChars;
  const jsize length = is_chars ? (*env)->GetArrayLength(env, (jarray)value)
                                : (*env)->GetStringLength(env, (jstring)value);
  const size_t count = (size_t)length;
  if (count > SIZE_MAX / 3) { /* a text no 32-bit process could convert */
    throw_out_of_memory(env);
    return kThrown;
  }
  const size_t room = count == 0 ? 1 : 3 * count;
  text->data = room_for(text->inline_bytes, sizeof text->inline_bytes, room);
  if (text->data == NULL) {
    throw_out_of_memory(env);
    return kThrown;
  }
  text->room = room;
  jchar units[kPieceUnits];
  size_t at = 0;
  size_t most = 0; /* the most units the piece buffer held, all wiped */
  int converted = 1;
  while (at < count && converted) {
    size_t piece = count - at < kPieceUnits ? count - at : kPieceUnits;
    if (is_chars)
      (*env)->GetCharArrayRegion(env, (jcharArray)value, (jsize)at, (jsize)piece, units);
    else
      (*env)->GetStringRegion(env, (jstring)value, (jsize)at, (jsize)piece, units);
    if (piece > most) most = piece;
    /* A pair is never split: a lead surrogate that ends a piece begins the next. */
    if (at + piece < count && U16_IS_LEAD(units[piece - 1])) --piece;
    converted = to_utf8(units, piece, text);
    at += piece;
  }
  explicit_bzero(units, most * sizeof *units);
  if (!converted) {
    release_text(text);
    return kNotText;
  }
  text->room = text->size; /* nothing was written past the UTF-8, which is all that is wiped */
  if (text->room == 0) text->room = 1;
  return kText;
}

/* take_texts takes the first `count` arguments; bits 2i and 2i + 1 of `kinds` tell how argument i
 * comes (kString, kChars, kBytes). On any outcome but kText nothing is held. */
static int take_texts(JNIEnv* env, int count, jint kinds, const jobject* values, Text* texts) {
  int outcome = kText;
  for (int i = 0; i < count; ++i) texts[i].data = NULL;
  for (int i = 0; i < count && outcome != kThrown; ++i) {
    const int one = take_text(env, values[i], (kinds >> (2 * i)) & 3, &texts[i]);
    if (one != kText) outcome = one;
  }
  if (outcome != kText)
    for (int i = 0; i < count; ++i) release_text(&texts[i]);
  return outcome;
}

/* A text result's room: a new byte[] of the result's exact length, whose elements the library
 * writes straight into. They are held (JNI's critical access, which no copy stands behind in
 * HotSpot) from `allocate` until the library's call returns, during which no JNI function is
 * called; the Java class makes the String and wipes the array. */
typedef struct {
  JNIEnv* env;
  jbyteArray array;
  void* elements;
  int too_long; /* longer than a Java array can be */
} Result;

/* allocate_result is the library's quorvane_result_storage.allocate over a Result. */
static char* allocate_result(void* context, size_t length) {
  static char no_bytes;
  Result* result = context;
  JNIEnv* const env = result->env;
  if (length > INT32_MAX) {
    result->too_long = 1;
    return NULL;
  }
  result->array = (*env)->NewByteArray(env, (jsize)length);
  if (result->array == NULL) return NULL; /* OutOfMemoryError pending */
  if (length == 0) return &no_bytes;
  result->elements = (*env)->GetPrimitiveArrayCritical(env, result->array, NULL);
  return result->elements;
}

/* deliver ends the critical access, if any, and gives the array, or NULL when the result is
 * absent (the library has zeroed any room it was given) or too long (then OutOfMemoryError). */
static jbyteArray deliver(JNIEnv* env, int status, Result* result) {
  if (result->elements != NULL)
    (*env)->ReleasePrimitiveArrayCritical(env, result->array, result->elements, 0);
  if (result->too_long) {
    jclass error = (*env)->FindClass(env, "java/lang/OutOfMemoryError");
    if (error != NULL)
      (*env)->ThrowNew(env, error, "Quorvane: the result is longer than a Java array can be");
    return NULL;
  }
  if (status != 0 || (*env)->ExceptionCheck(env)) {
    if (result->array != NULL) (*env)->DeleteLocalRef(env, result->array);
    return NULL;
  }
  return result->array;
}

/* to_string makes a String of `length` bytes of UTF-8, or returns NULL: with no exception pending
 * when the bytes are not UTF-8, with one when there is no memory or the text is longer than a
 * String can be. The UTF-16 units pass through room of the binding's own, wiped after. */
static jstring to_string(JNIEnv* env, const char* bytes, size_t length) {
  jchar inline_units[kInlineBytes];
  /* A byte of UTF-8 never gives more than one UTF-16 unit. */
  if (length > SIZE_MAX / sizeof(jchar)) {
    throw_out_of_memory(env);
    return NULL;
  }
  const size_t room = length * sizeof(jchar);
  jchar* units = room_for(inline_units, sizeof inline_units, room == 0 ? 1 : room);
  if (units == NULL) {
    throw_out_of_memory(env);
    return NULL;
  }
  size_t at = 0;
  size_t count = 0;
  int valid = 1;
  while (at < length && valid) {
    size_t piece = length - at;
    if (piece > kPiece) { /* never split a character: end the piece before a lead byte */
      piece = kPiece;
      while (piece > 0 && ((unsigned char)bytes[at + piece] & 0xC0) == 0x80) --piece;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = 0;
    const size_t left = length - count;
    u_strFromUTF8((UChar*)(units + count), left > INT32_MAX ? INT32_MAX : (int32_t)left, &written,
                  bytes + at, (int32_t)piece, &status);
    valid = piece > 0 && U_SUCCESS(status);
    count += (size_t)written;
    at += piece;
  }
  jstring string = NULL;
  if (valid) {
    if (count > INT32_MAX) {
      jclass error = (*env)->FindClass(env, "java/lang/OutOfMemoryError");
      if (error != NULL)
        (*env)->ThrowNew(env, error, "Quorvane: the result is longer than a String can be");
    } else {
      string = (*env)->NewString(env, units, (jsize)count);
    }
  }
  wipe_and_release(units, room == 0 ? 1 : room, inline_units);
  return string;
}

/* The keyed seed operations' diagnostic line, taken from the library's sink while the call runs
 * (when no JNI function may be called: the result's elements are held) and printed through
 * System.out once the call has returned. */
typedef struct {
  char line[96];
  size_t length;
} Diagnostic;

static void keep_line(void* context, const char* line, size_t length) {
  Diagnostic* diagnostic = context;
  if (length > sizeof diagnostic->line) length = sizeof diagnostic->line;
  memcpy(diagnostic->line, line, length);
  diagnostic->length = length;
}

/* print_line hands the line, if any, to Quorvane.diagnostic (System.out.print), unless an
 * exception is pending. The method is looked up on the class the call came through. */
static void print_line(JNIEnv* env, jclass type, const Diagnostic* diagnostic) {
  if (diagnostic->length == 0 || (*env)->ExceptionCheck(env)) return;
  jstring line = to_string(env, diagnostic->line, diagnostic->length);
  if (line == NULL) return;
  jmethodID print = (*env)->GetStaticMethodID(env, type, "diagnostic", "(Ljava/lang/String;)V");
  if (print != NULL) (*env)->CallStaticVoidMethod(env, type, print, line);
  (*env)->DeleteLocalRef(env, line);
}

/* Quorvane.text(operation, kinds, a, b, c): a text operation's UTF-8 result, or null. */
static jbyteArray text_operation(JNIEnv* env, jclass type, jint operation, jint kinds, jobject a,
                                 jobject b, jobject c) {
  if (operation < 0 || operation >= kOperations) return NULL;
  const Operation* const op = &kTable[operation];
  const jobject values[kMaxTexts] = {a, b, c};
  Text texts[kMaxTexts];
  const int outcome = take_texts(env, op->arguments, kinds, values, texts);
  if (outcome != kText) return NULL;
  Result out = {env, NULL, NULL, 0};
  Diagnostic diagnostic;
  diagnostic.length = 0;
  const quorvane_result_storage storage = {allocate_result, &out};
  int status = 1;
  switch (op->arguments) {
    case 0:
      status = op->f0(&storage);
      break;
    case 1:
      status = op->f1(texts[0].data, texts[0].size, &storage);
      break;
    case 2:
      status = op->f2(texts[0].data, texts[0].size, texts[1].data, texts[1].size, &storage);
      break;
    default:
      if (operation == kEncodeSeedWithKey) {
        const quorvane_diagnostic_sink sink = {keep_line, &diagnostic};
        status = quorvane_encode_seed_with_key_sink(texts[0].data, texts[0].size, texts[1].data,
                                                    texts[1].size, texts[2].data, texts[2].size,
                                                    &storage, &sink);
        break;
      }
      status = op->f3(texts[0].data, texts[0].size, texts[1].data, texts[1].size, texts[2].data,
                      texts[2].size, &storage);
      break;
  }
  for (int i = 0; i < op->arguments; ++i) release_text(&texts[i]);
  jbyteArray result = deliver(env, status, &out);
  print_line(env, type, &diagnostic);
  return result;
}

/* Quorvane.opens(kinds, otpKey, hashKey): the keyed decodeSeed. */
static jboolean opens(JNIEnv* env, jclass type, jint kinds, jobject otp_key, jobject hash_key) {
  const jobject values[2] = {otp_key, hash_key};
  Text texts[2];
  if (take_texts(env, 2, kinds, values, texts) != kText) return JNI_FALSE;
  Diagnostic diagnostic;
  diagnostic.length = 0;
  const quorvane_diagnostic_sink sink = {keep_line, &diagnostic};
  const int opened = quorvane_decode_seed_with_key_sink(texts[0].data, texts[0].size, texts[1].data,
                                                        texts[1].size, &sink);
  release_text(&texts[0]);
  release_text(&texts[1]);
  print_line(env, type, &diagnostic);
  return opened == 1 ? JNI_TRUE : JNI_FALSE;
}

/* Quorvane.openToken(token): the user id's length in four bytes (big-endian), the user id and the
 * client hash, or null when the token does not open; the token comes as bytes (kBytes). */
static jbyteArray open_token(JNIEnv* env, jclass type, jbyteArray token) {
  (void)type;
  Text text;
  if (take_text(env, token, kBytes, &text) != kText) return NULL;
  char* user_id = NULL;
  char* client_hash = NULL;
  size_t user_id_len = 0;
  size_t client_hash_len = 0;
  const int status = quorvane_open_login_bearer_token(text.data, text.size, &user_id, &user_id_len,
                                                      &client_hash, &client_hash_len);
  release_text(&text);
  jbyteArray parts = NULL;
  if (status == 0 && user_id_len <= INT32_MAX - 4 &&
      client_hash_len <= (size_t)INT32_MAX - 4 - user_id_len) {
    const jsize length = (jsize)(4 + user_id_len + client_hash_len);
    parts = (*env)->NewByteArray(env, length);
    if (parts != NULL) {
      const jbyte head[4] = {(jbyte)(user_id_len >> 24), (jbyte)(user_id_len >> 16),
                             (jbyte)(user_id_len >> 8), (jbyte)user_id_len};
      (*env)->SetByteArrayRegion(env, parts, 0, 4, head);
      (*env)->SetByteArrayRegion(env, parts, 4, (jsize)user_id_len, (const jbyte*)user_id);
      (*env)->SetByteArrayRegion(env, parts, (jsize)(4 + user_id_len), (jsize)client_hash_len,
                                 (const jbyte*)client_hash);
    }
  } else if (status == 0) {
    throw_out_of_memory(env);
  }
  quorvane_free(user_id); /* which wipes them */
  quorvane_free(client_hash);
  return parts;
}

static jdouble version_number(JNIEnv* env, jclass type) {
  (void)env;
  (void)type;
  return QuorvaneVersionNumber;
}

static jstring version_string(JNIEnv* env, jclass type) {
  (void)type;
  const char* const line = (const char*)QuorvaneVersionString;
  return to_string(env, line, strlen(line));
}

/* as_pointer gives a function's address as JNI takes it, a data pointer, as POSIX allows. */
typedef void (*Function)(void);
static void* as_pointer(Function function) {
  void* pointer = NULL;
  memcpy(&pointer, &function, sizeof pointer);
  return pointer;
}

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved) {
  (void)reserved;
  JNIEnv* env = NULL;
  if ((*vm)->GetEnv(vm, (void**)&env, JNI_VERSION_1_8) != JNI_OK) return JNI_ERR;
  jclass type = (*env)->FindClass(env, "dev/quorvane/Quorvane");
  if (type == NULL) return JNI_ERR;
  const JNINativeMethod methods[] = {
      {"text", "(IILjava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)[B",
       as_pointer((Function)text_operation)},
      {"opens", "(ILjava/lang/Object;Ljava/lang/Object;)Z", as_pointer((Function)opens)},
      {"openToken", "([B)[B", as_pointer((Function)open_token)},
      {"versionNumber", "()D", as_pointer((Function)version_number)},
      {"versionString", "()Ljava/lang/String;", as_pointer((Function)version_string)},
  };
  const jint registered =
      (*env)->RegisterNatives(env, type, methods, sizeof methods / sizeof methods[0]);
  (*env)->DeleteLocalRef(env, type);
  return registered == 0 ? JNI_VERSION_1_8 : JNI_ERR;
}
