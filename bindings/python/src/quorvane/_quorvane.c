/* The Python module over Quorvane's C interface: each function takes its arguments' UTF-8
 * bytes, calls the library's function of the same name (its `_to` form, which writes a text
 * result into storage the module gives), with the GIL released when the arguments are long
 * enough for that to pay, and gives a str, None, a bool or a tuple. The keyed seed functions'
 * diagnostic line goes through sys.stdout. No operation's logic lives here. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h> /* explicit_bzero: Python.h defines _GNU_SOURCE */

#include <quorvane/quorvane.h>

/* An argument as the library takes it: UTF-8 bytes, either viewed where they lie (bytes, or a
 * str of ASCII characters, which CPython keeps in their UTF-8 form) or encoded into `owned`, a
 * buffer of the binding's own that release_text wipes. */
typedef struct {
  const char* data;
  size_t size;
  char* owned;
} Text;

enum { kMaxTexts = 3 };

/* Argument outcomes: the bytes are there, the value is not text (absent result), or an
 * exception is set (the value has the wrong type, or there is no memory for its UTF-8 form). */
enum { kText = 1, kNotText = 0, kWrongType = -1 };

static void release_text(Text* text) {
  if (text->owned == NULL) return;
  explicit_bzero(text->owned, text->size);
  free(text->owned);
  text->owned = NULL;
}

static int is_surrogate(Py_UCS4 c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

/* utf8_size returns the length of the UTF-8 form of `length` characters of `kind` at `data`. */
static size_t utf8_size(int kind, const void* data, Py_ssize_t length) {
  size_t size = 0;
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    size += 1 + (c >= 0x80) + (c >= 0x800) + (c >= 0x10000);
  }
  return size;
}

/* utf8_encode writes the UTF-8 form of the characters to `out`, which has room for it, and tells
 * whether they were all characters: a lone surrogate is not. */
static int utf8_encode(int kind, const void* data, Py_ssize_t length, unsigned char* out) {
  int text = 1;
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c < 0x80) {
      *out++ = (unsigned char)c;
    } else if (c < 0x800) {
      *out++ = (unsigned char)(0xC0 | (c >> 6));
      *out++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text &= !is_surrogate(c);
      *out++ = (unsigned char)(0xE0 | (c >> 12));
      *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *out++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
      *out++ = (unsigned char)(0xF0 | (c >> 18));
      *out++ = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
      *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      *out++ = (unsigned char)(0x80 | (c & 0x3F));
    }
  }
  return text;
}

/* as_text takes a str's UTF-8 form or bytes as they are. A str that is not all ASCII is encoded
 * here, from its characters into a buffer this call owns: PyUnicode_AsUTF8AndSize would keep a
 * copy inside the str for its lifetime, and CPython's encoders free their working buffers
 * unwiped. A str holding a lone surrogate has no UTF-8 form: it is not text, the same case as
 * invalid UTF-8 in bytes, which the library refuses itself. A view lives as long as the object,
 * which the call's argument tuple keeps. */
static int as_text(PyObject* value, const char* name, Text* text) {
  text->owned = NULL;
  if (PyUnicode_Check(value)) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(value) < 0) return kWrongType;
#endif
    const int kind = PyUnicode_KIND(value);
    const void* data = PyUnicode_DATA(value);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
    if (PyUnicode_IS_ASCII(value)) {
      text->data = data;
      text->size = (size_t)length;
      return kText;
    }
    text->size = utf8_size(kind, data, length);
    text->owned = malloc(text->size);
    if (text->owned == NULL) {
      PyErr_NoMemory();
      return kWrongType;
    }
    text->data = text->owned;
    if (!utf8_encode(kind, data, length, (unsigned char*)text->owned)) {
      release_text(text);
      return kNotText;
    }
    return kText;
  }
  if (PyBytes_Check(value)) {
    text->data = PyBytes_AS_STRING(value);
    text->size = (size_t)PyBytes_GET_SIZE(value);
    return kText;
  }
  PyErr_Format(PyExc_TypeError, "%s must be str or bytes, not %.200s", name,
               Py_TYPE(value)->tp_name);
  return kWrongType;
}

static void release_texts(Text* texts, int count) {
  for (int i = 0; i < count; ++i) release_text(&texts[i]);
}

/* as_texts takes every argument; kText when all are text, kNotText when one is not (and none
 * has the wrong type), kWrongType with an exception set otherwise. Only after kText is anything
 * held, for release_texts. */
static int as_texts(PyObject* const* values, const char* const* names, int count, Text* texts) {
  int outcome = kText;
  for (int i = 0; i < count; ++i) texts[i].owned = NULL;
  for (int i = 0; i < count; ++i) {
    const int one = as_text(values[i], names[i], &texts[i]);
    if (one == kWrongType) {
      outcome = kWrongType;
      break;
    }
    if (one == kNotText) outcome = kNotText;
  }
  if (outcome != kText) release_texts(texts, count);
  return outcome;
}

typedef int (*Text0)(const quorvane_result_storage*);
typedef int (*Text1)(const char*, size_t, const quorvane_result_storage*);
typedef int (*Text2)(const char*, size_t, const char*, size_t, const quorvane_result_storage*);
typedef int (*Text3)(const char*, size_t, const char*, size_t, const char*, size_t,
                     const quorvane_result_storage*);

/* A Length gives the length an operation's result has, from its arguments, through the C
 * interface's `_length` function of the operation; 0 when they do not tell it. */
typedef size_t (*Length)(const Text* t);

static size_t otp_encode_length(const Text* t) {
  return quorvane_otp_encode_length(t[0].size);
}

static size_t otp_decode_length(const Text* t) {
  return quorvane_otp_decode_length(t[0].data, t[0].size);
}

static size_t encode_seed_length(const Text* t) {
  return quorvane_encode_seed_length(t[0].size, t[1].size);
}

static size_t encode_seed_with_key_length(const Text* t) {
  return quorvane_encode_seed_with_key_length(t[0].size, t[1].size, t[2].size);
}

static size_t login_bearer_token_length(const Text* t) {
  return quorvane_compute_login_bearer_token_length(t[0].size, t[1].size);
}

/* A text operation of the C interface (its `_to` form), the number of its text arguments,
 * whether its result is plain text, which may be any UTF-8 (every other result, Base64, hex or a
 * token, is ASCII), and the length of its result where the arguments tell it (NULL: never, or
 * only short results). */
typedef struct {
  int count;
  union {
    Text0 f0;
    Text1 f1;
    Text2 f2;
    Text3 f3;
  } call;
  int plain_text;
  Length length;
} Operation;

/* The GIL is released for a call only when its arguments hold more than this many bytes, as
 * CPython's hash modules do: below it, releasing and taking back the GIL costs more than the
 * call, and no other thread waits long. */
enum { kGilMinBytes = 2048 };

static int releases_gil(const Text* t, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (t[i].size > kGilMinBytes - total) return 1;
    total += t[i].size;
  }
  return 0;
}

/* A result is written once, by the library, into storage the module gives: with the GIL held,
 * straight into the str the call returns, a compact ASCII one (PyUnicode_New with 127) of the
 * result's exact length, made when the library asks. With the GIL released a str cannot be made
 * while the library runs (that needs the GIL, and a thread that asks for it while the
 * interpreter finalizes is ended there by CPython, with pthread_exit, whose unwinding through the
 * library's noexcept frames would call std::terminate), so a long result goes into a str made
 * before the call for the length the C interface says it will have; a short one, or one whose
 * length is not known before (a field of a seed), onto the call's scratch or into a heap buffer
 * of the call's, copied into its str after and wiped. A plain text that turns out not to be ASCII
 * is decoded from where it was written into a str of its own kind, and those bytes are wiped. */
enum { kScratchBytes = 1024 };

typedef struct {
  int gil_held;    /* allocate may make the str itself */
  PyObject* str;   /* the str made before the call or by allocate, or NULL */
  size_t expected; /* the length of a str made before the call */
  char* written;   /* where the library wrote the result: str's data, scratch or heap */
  char* heap;      /* a buffer of the call's own, or NULL */
  size_t length;
  int no_memory; /* the str or the heap buffer could not be made */
  char scratch[kScratchBytes];
} Result;

/* allocate_result is the storage's allocate, called by the library with the GIL as the call
 * holds it. */
static char* allocate_result(void* context, size_t length) {
  Result* r = (Result*)context;
  r->length = length;
  if (length > (size_t)PY_SSIZE_T_MAX) {
    r->no_memory = 1;
  } else if (r->str != NULL && length == r->expected) {
    r->written = (char*)PyUnicode_DATA(r->str);
  } else if (r->gil_held) {
    r->str = PyUnicode_New((Py_ssize_t)length, 127);
    if (r->str == NULL) {
      PyErr_Clear(); /* raised again once the call returns */
      r->no_memory = 1;
    } else {
      r->written = (char*)PyUnicode_DATA(r->str);
    }
  } else if (length <= kScratchBytes) {
    r->written = r->scratch;
  } else if ((r->heap = malloc(length)) == NULL) {
    r->no_memory = 1;
  } else {
    r->written = r->heap;
  }
  return r->written;
}

/* prepare_result readies `r` for a call, and for a call that releases the GIL makes the str of a
 * long result of a length known before; -1 with an exception set when it cannot. */
static int prepare_result(Result* r, int gil_held, size_t expected) {
  r->gil_held = gil_held;
  r->str = NULL;
  r->expected = 0;
  r->written = NULL;
  r->heap = NULL;
  r->length = 0;
  r->no_memory = 0;
  if (!gil_held && expected > kScratchBytes && expected <= (size_t)PY_SSIZE_T_MAX) {
    r->str = PyUnicode_New((Py_ssize_t)expected, 127);
    if (r->str == NULL) return -1;
    r->expected = expected;
  }
  return 0;
}

/* all_ascii tells whether no byte has its top bit set, 32 bytes a step (a long plain text is read
 * once more here, so the step matters). */
static int all_ascii(const unsigned char* bytes, size_t size) {
  uint64_t any[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (; i + sizeof any <= size; i += sizeof any) {
    uint64_t words[4];
    memcpy(words, bytes + i, sizeof words);
    any[0] |= words[0];
    any[1] |= words[1];
    any[2] |= words[2];
    any[3] |= words[3];
  }
  unsigned char rest = 0;
  for (; i < size; ++i) rest |= bytes[i];
  return ((any[0] | any[1] | any[2] | any[3]) & UINT64_C(0x8080808080808080)) == 0 && rest < 0x80;
}

/* utf8_character reads the character at `bytes` (`size` bytes left) into `*c` and returns its
 * length, or 0 when the bytes there are not UTF-8 (overlong, a surrogate, past U+10FFFF, cut). */
static size_t utf8_character(const unsigned char* bytes, size_t size, Py_UCS4* c) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) {
    *c = lead;
    return 1;
  }
  const size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                   : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                  : 0;
  if (n == 0 || n > size) return 0;
  Py_UCS4 v = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (bytes[i] & 0x3F);
  }
  static const Py_UCS4 least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < least[n] || v > 0x10FFFF || is_surrogate(v)) return 0;
  *c = v;
  return n;
}

/* decode_utf8 makes the str of the `size` bytes of UTF-8 at `bytes`, of the narrowest kind that
 * holds its characters, written straight into it: CPython's decoder builds a narrower str first
 * and frees it unwiped when it meets a wider character. NULL with an exception set when there
 * is no memory, or the bytes are not UTF-8 (never so for the library's texts). */
static PyObject* decode_utf8(const unsigned char* bytes, size_t size) {
  Py_ssize_t count = 0;
  Py_UCS4 widest = 0;
  Py_UCS4 c = 0;
  for (size_t i = 0; i < size; ++count) {
    const size_t n = utf8_character(bytes + i, size - i, &c);
    if (n == 0) {
      PyErr_SetString(PyExc_ValueError, "the library's text is not UTF-8");
      return NULL;
    }
    if (c > widest) widest = c;
    i += n;
  }
  PyObject* str = PyUnicode_New(count, widest);
  if (str == NULL) return NULL;
  const int kind = PyUnicode_KIND(str);
  void* data = PyUnicode_DATA(str);
  Py_ssize_t at = 0;
  for (size_t i = 0; i < size; ++at) {
    i += utf8_character(bytes + i, size - i, &c);
    PyUnicode_WRITE(kind, data, at, c);
  }
  return str;
}

/* result_str turns what the call made into the str it returns, None when the result is absent,
 * or NULL with an exception set when the str cannot be made. */
static PyObject* result_str(Result* r, int status, int plain_text) {
  PyObject* str = NULL;
  if (status != 0) {
    /* The library wiped whatever it wrote. */
  } else if (plain_text && !all_ascii((const unsigned char*)r->written, r->length)) {
    str = decode_utf8((const unsigned char*)r->written, r->length);
    explicit_bzero(r->written, r->length);
  } else if (r->str != NULL && r->written == (char*)PyUnicode_DATA(r->str)) {
    str = r->str;
    r->str = NULL;
  } else {
    str = PyUnicode_New((Py_ssize_t)r->length, 127);
    if (str != NULL) memcpy(PyUnicode_DATA(str), r->written, r->length);
    explicit_bzero(r->written, r->length);
  }
  free(r->heap);
  Py_XDECREF(r->str); /* unused, or wiped */
  if (status == 0) return str;
  if (r->no_memory) return PyErr_NoMemory();
  Py_RETURN_NONE;
}

/* call_operation makes the library's call itself. */
static int call_operation(const Operation* op, const Text* t,
                          const quorvane_result_storage* storage) {
  switch (op->count) {
    case 0:
      return op->call.f0(storage);
    case 1:
      return op->call.f1(t[0].data, t[0].size, storage);
    case 2:
      return op->call.f2(t[0].data, t[0].size, t[1].data, t[1].size, storage);
    default:
      return op->call.f3(t[0].data, t[0].size, t[1].data, t[1].size, t[2].data, t[2].size, storage);
  }
}

/* run calls a text operation (the GIL released for long arguments) and returns its result as a
 * str, None when it is absent, or NULL with an exception set when the str cannot be made. */
static PyObject* run(const Operation* op, const Text* t) {
  Result r;
  const int gil_held = !releases_gil(t, op->count);
  if (prepare_result(&r, gil_held, gil_held || op->length == NULL ? 0 : op->length(t)) < 0)
    return NULL;
  const quorvane_result_storage storage = {allocate_result, &r};
  int status = 1;
  if (gil_held) {
    status = call_operation(op, t, &storage);
  } else {
    Py_BEGIN_ALLOW_THREADS;
    status = call_operation(op, t, &storage);
    Py_END_ALLOW_THREADS;
  }
  return result_str(&r, status, op->plain_text);
}

/* A diagnostic line the library hands over during a call, kept until the call has returned and
 * the GIL is held again, then written with sys.stdout.write: so redirect_stdout catches it and it
 * keeps its place among print's output. */
typedef struct {
  char text[128];
  size_t length;
} Line;

static void keep_line(void* context, const char* line, size_t length) {
  Line* kept = (Line*)context;
  if (kept->length != 0 || length > sizeof kept->text) return;
  memcpy(kept->text, line, length);
  kept->length = length;
}

/* write_line writes a kept line to sys.stdout. Like the library's own line on descriptor 1, it
 * never fails the call: with no sys.stdout, or one whose write raises, the line is dropped. */
static void write_line(const Line* line) {
  if (line->length == 0) return;
  PyObject* out = PySys_GetObject("stdout"); /* borrowed */
  if (out == NULL || out == Py_None) return;
  PyObject* written = PyObject_CallMethod(out, "write", "s#", line->text, (Py_ssize_t)line->length);
  if (written == NULL) {
    PyErr_Clear();
  } else {
    Py_DECREF(written);
  }
}

/* run_keyed_encode is run for the keyed encode_seed: the same, with the line through sys.stdout. */
static PyObject* run_keyed_encode(const Text* t) {
  Result r;
  const int gil_held = !releases_gil(t, 3);
  if (prepare_result(&r, gil_held, gil_held ? 0 : encode_seed_with_key_length(t)) < 0) return NULL;
  Line line;
  line.length = 0;
  const quorvane_result_storage storage = {allocate_result, &r};
  const quorvane_diagnostic_sink sink = {keep_line, &line};
  int status = 1;
  if (gil_held) {
    status = quorvane_encode_seed_with_key_sink(t[0].data, t[0].size, t[1].data, t[1].size,
                                                t[2].data, t[2].size, &storage, &sink);
  } else {
    Py_BEGIN_ALLOW_THREADS;
    status = quorvane_encode_seed_with_key_sink(t[0].data, t[0].size, t[1].data, t[1].size,
                                                t[2].data, t[2].size, &storage, &sink);
    Py_END_ALLOW_THREADS;
  }
  write_line(&line);
  return result_str(&r, status, 0);
}

/* run_on takes the first `op->count` of `values` (named `names`) and runs `op` on them: None
 * when one is not text, NULL with an exception set when one has the wrong type. */
static PyObject* run_on(const Operation* op, PyObject* const* values, char** names) {
  Text texts[kMaxTexts];
  const int outcome = as_texts(values, (const char* const*)names, op->count, texts);
  if (outcome == kWrongType) return NULL;
  if (outcome == kNotText) Py_RETURN_NONE;
  PyObject* result = run(op, texts);
  release_texts(texts, op->count);
  return result;
}

/* text_operation parses `count` positional-or-keyword arguments named `names` and runs `op`. */
static PyObject* text_operation(const Operation* op, const char* format, char** names,
                                PyObject* args, PyObject* kwargs) {
  PyObject* values[kMaxTexts] = {NULL, NULL, NULL};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, names, &values[0], &values[1], &values[2]))
    return NULL;
  return run_on(op, values, names);
}

static PyObject* generate_random_aes_key_string(PyObject* self, PyObject* unused) {
  (void)self;
  (void)unused;
  const Operation op = {0, {.f0 = quorvane_generate_random_aes_key_string_to}, 0, NULL};
  return run(&op, NULL);
}

static PyObject* generate_salt(PyObject* self, PyObject* unused) {
  (void)self;
  (void)unused;
  const Operation op = {0, {.f0 = quorvane_generate_salt_to}, 0, NULL};
  return run(&op, NULL);
}

static PyObject* compute_client_hash(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"email", "password", "salt", NULL};
  const Operation op = {3, {.f3 = quorvane_compute_client_hash_to}, 0, NULL};
  return text_operation(&op, "OOO:compute_client_hash", names, args, kwargs);
}

static PyObject* otp_encode(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"text", NULL};
  const Operation op = {1, {.f1 = quorvane_otp_encode_to}, 0, otp_encode_length};
  return text_operation(&op, "O:otp_encode", names, args, kwargs);
}

static PyObject* otp_decode(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"envelope", NULL};
  const Operation op = {1, {.f1 = quorvane_otp_decode_to}, 1, otp_decode_length};
  return text_operation(&op, "O:otp_decode", names, args, kwargs);
}

/* encode_seed and decode_seed take the keyed form exactly when the key argument is passed. A key
 * passed as None (one that failed to load, say) raises the TypeError of any value that is not
 * text: taken as no key, it would make a plain seed that anyone can open, or turn the keyed
 * verification into the plain opening, whose result is truthy for a seed anyone can forge. */
static PyObject* encode_seed(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"email", "password", "hash_key", NULL};
  PyObject* values[kMaxTexts] = {NULL, NULL, NULL};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O:encode_seed", names, &values[0], &values[1],
                                   &values[2]))
    return NULL;
  if (values[2] == NULL) {
    const Operation op = {2, {.f2 = quorvane_encode_seed_to}, 0, encode_seed_length};
    return run_on(&op, values, names);
  }
  Text texts[3];
  const int outcome = as_texts(values, (const char* const*)names, 3, texts);
  if (outcome == kWrongType) return NULL;
  if (outcome == kNotText) Py_RETURN_NONE;
  PyObject* result = run_keyed_encode(texts);
  release_texts(texts, 3);
  return result;
}

static PyObject* decode_seed(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"otp_key", "hash_key", NULL};
  PyObject* values[2] = {NULL, NULL};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:decode_seed", names, &values[0], &values[1]))
    return NULL;
  if (values[1] == NULL) {
    const Operation op = {1, {.f1 = quorvane_decode_seed_to}, 1, NULL};
    return run_on(&op, values, names);
  }
  Text texts[2];
  const int outcome = as_texts(values, (const char* const*)names, 2, texts);
  if (outcome == kWrongType) return NULL;
  if (outcome == kNotText) Py_RETURN_FALSE;
  int opens = 0;
  Line line;
  line.length = 0;
  const quorvane_diagnostic_sink sink = {keep_line, &line};
  if (releases_gil(texts, 2)) {
    Py_BEGIN_ALLOW_THREADS;
    opens = quorvane_decode_seed_with_key_sink(texts[0].data, texts[0].size, texts[1].data,
                                               texts[1].size, &sink);
    Py_END_ALLOW_THREADS;
  } else {
    opens = quorvane_decode_seed_with_key_sink(texts[0].data, texts[0].size, texts[1].data,
                                               texts[1].size, &sink);
  }
  release_texts(texts, 2);
  write_line(&line);
  return PyBool_FromLong(opens == 1);
}

static PyObject* compute_login_bearer_token(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"user_id", "client_hash", NULL};
  const Operation op = {
      2, {.f2 = quorvane_compute_login_bearer_token_to}, 0, login_bearer_token_length};
  return text_operation(&op, "OO:compute_login_bearer_token", names, args, kwargs);
}

/* opened_str makes the str of a text the library handed over in its own block, and releases the
 * block, which quorvane_free wipes. */
static PyObject* opened_str(char* text, size_t length) {
  PyObject* str = NULL;
  if (length > (size_t)PY_SSIZE_T_MAX) {
    PyErr_NoMemory();
  } else if (all_ascii((const unsigned char*)text, length)) {
    str = PyUnicode_New((Py_ssize_t)length, 127);
    if (str != NULL) memcpy(PyUnicode_DATA(str), text, length);
  } else {
    str = decode_utf8((const unsigned char*)text, length);
  }
  quorvane_free(text);
  return str;
}

/* open_login_bearer_token gives (user_id, client_hash), which the package makes a
 * LoginBearerToken, or None. */
static PyObject* open_login_bearer_token(PyObject* self, PyObject* args, PyObject* kwargs) {
  (void)self;
  static char* names[] = {"token", NULL};
  PyObject* values[1] = {NULL};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:open_login_bearer_token", names, &values[0]))
    return NULL;
  Text token;
  const int outcome = as_texts(values, (const char* const*)names, 1, &token);
  if (outcome == kWrongType) return NULL;
  if (outcome == kNotText) Py_RETURN_NONE;
  char* user_id = NULL;
  char* client_hash = NULL;
  size_t user_id_len = 0;
  size_t client_hash_len = 0;
  int status = 1;
  if (releases_gil(&token, 1)) {
    Py_BEGIN_ALLOW_THREADS;
    status = quorvane_open_login_bearer_token(token.data, token.size, &user_id, &user_id_len,
                                              &client_hash, &client_hash_len);
    Py_END_ALLOW_THREADS;
  } else {
    status = quorvane_open_login_bearer_token(token.data, token.size, &user_id, &user_id_len,
                                              &client_hash, &client_hash_len);
  }
  release_texts(&token, 1);
  if (status != 0) Py_RETURN_NONE;
  PyObject* id = opened_str(user_id, user_id_len);
  PyObject* hash = opened_str(client_hash, client_hash_len);
  if (id == NULL || hash == NULL) {
    Py_XDECREF(id);
    Py_XDECREF(hash);
    return NULL;
  }
  PyObject* pair = PyTuple_Pack(2, id, hash);
  Py_DECREF(id);
  Py_DECREF(hash);
  return pair;
}

#define KEYWORDS(f) ((PyCFunction)(void (*)(void))(f)), METH_VARARGS | METH_KEYWORDS

/* Each docstring starts with the signature that inspect.signature and help() show. A signature
 * there can give a parameter only a constant default, so encode_seed and decode_seed, whose key
 * is either passed or not, get theirs from the package's wrappers (__init__.py). */
static PyMethodDef methods[] = {
    {"generate_random_aes_key_string", generate_random_aes_key_string, METH_NOARGS,
     "generate_random_aes_key_string($module, /)\n--\n\n"
     "A fresh key text, Base64 of 32 random bytes (str); None only when the OS random source "
     "fails."},
    {"generate_salt", generate_salt, METH_NOARGS,
     "generate_salt($module, /)\n--\n\n"
     "A fresh salt, 64 lowercase hex digits (str); None only when the OS random source fails."},
    {"compute_client_hash", KEYWORDS(compute_client_hash),
     "compute_client_hash($module, /, email, password, salt)\n--\n\n"
     "The client hash, 64 lowercase hex digits (str); None when an argument is not text."},
    {"otp_encode", KEYWORDS(otp_encode),
     "otp_encode($module, /, text)\n--\n\n"
     "The one-time-pad envelope of text (str). It carries its own pad, so it hides the text from "
     "casual view only."},
    {"otp_decode", KEYWORDS(otp_decode),
     "otp_decode($module, /, envelope)\n--\n\n"
     "The text inside a one-time-pad envelope (str); None when it does not open."},
    {"encode_seed", KEYWORDS(encode_seed),
     "encode_seed(email, password[, hash_key]) -> str | None: the plain seed, or with hash_key "
     "the keyed seed (AES-256-CBC, unauthenticated) under that key text. A hash_key that is "
     "passed must be text: None raises TypeError."},
    {"decode_seed", KEYWORDS(decode_seed),
     "decode_seed(otp_key[, hash_key]) -> str | None | bool: without hash_key the second "
     "field of the seed (None when it does not open); with it, True or False: whether the keyed "
     "seed opens under hash_key and holds it. A hash_key that is passed must be text: None "
     "raises TypeError."},
    {"compute_login_bearer_token", KEYWORDS(compute_login_bearer_token),
     "compute_login_bearer_token($module, /, user_id, client_hash)\n--\n\n"
     "The login bearer token of a user id and a client hash (str); None when an argument is not "
     "text."},
    {"open_login_bearer_token", KEYWORDS(open_login_bearer_token),
     "open_login_bearer_token($module, /, token)\n--\n\n"
     "The user id and the client hash a login bearer token holds (a tuple of two str); None when "
     "it does not open. Opening proves nothing: anyone holding a token can open it."},
    {NULL, NULL, 0, NULL},
};

/* add_constant adds `value` (a new reference, or NULL after a failure) to the module. */
static int add_constant(PyObject* module, const char* name, PyObject* value) {
  if (value == NULL) return -1;
  if (PyModule_AddObject(module, name, value) < 0) {
    Py_DECREF(value);
    return -1;
  }
  return 0;
}

static int exec_module(PyObject* module) {
  if (add_constant(module, "VERSION_NUMBER", PyFloat_FromDouble(QuorvaneVersionNumber)) < 0)
    return -1;
  return add_constant(module, "VERSION_STRING",
                      PyUnicode_FromString((const char*)QuorvaneVersionString));
}

/* The module keeps no state of its own, so it can be loaded into any number of interpreters,
 * each with its own GIL, and needs no GIL of its own on a free-threaded build. */
static PyModuleDef_Slot slots[] = {
    /* Through an integer: ISO C has no conversion of a function pointer to void*. */
    {Py_mod_exec, (void*)(uintptr_t)exec_module},
#ifdef Py_mod_multiple_interpreters
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
#endif
#ifdef Py_mod_gil
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, NULL},
};

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "quorvane._quorvane",
    "Quorvane's operations, each a call into the library (with the GIL released for long "
    "arguments).",
    0,
    methods,
    slots,
    NULL,
    NULL,
    NULL,
};

PyMODINIT_FUNC PyInit__quorvane(void) {
  return PyModuleDef_Init(&module_def);
}
