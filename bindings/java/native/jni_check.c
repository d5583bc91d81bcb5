/* jni_check LIBRARY: loads a JNI library of the Java package where no JVM runs (a cross-built one
 * under qemu, say) and drives it through a JNI environment of its own, just large enough for the
 * functions the binding calls: JNI_OnLoad must register the class's native methods, and through
 * them a client hash must give its known answer, an envelope must open to its text, and a lone
 * surrogate must give no result. Prints one line and exits 0 when all hold. (.ci/steps/90-java.sh
 * builds it with each cross compiler.) */
#define _DEFAULT_SOURCE
#include <jni.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Every object is one of these: a String or a char[] of UTF-16 units, or a byte[]. */
typedef struct {
  int is_bytes;
  jsize length;
  void* data;
} Object;

static Object* make(int is_bytes, jsize length, const void* data) {
  Object* object = calloc(1, sizeof *object);
  object->is_bytes = is_bytes;
  object->length = length;
  object->data = calloc((size_t)length + 1, is_bytes ? 1 : sizeof(jchar));
  if (data != NULL) memcpy(object->data, data, (size_t)length * (is_bytes ? 1 : sizeof(jchar)));
  return object;
}

static Object* string_of(const char* ascii_or_units, jsize units_length) {
  if (units_length >= 0) return make(0, units_length, ascii_or_units);
  jsize length = (jsize)strlen(ascii_or_units);
  Object* object = make(0, length, NULL);
  for (jsize i = 0; i < length; ++i) ((jchar*)object->data)[i] = (unsigned char)ascii_or_units[i];
  return object;
}

static JNINativeMethod registered[8];
static int registered_count;

static jclass find_class(JNIEnv* env, const char* name) {
  (void)env;
  return (jclass)string_of(name, -1);
}
static jint throw_new(JNIEnv* env, jclass type, const char* message) {
  (void)env, (void)type;
  fprintf(stderr, "thrown: %s\n", message);
  return 0;
}
static jsize array_length(JNIEnv* env, jarray array) {
  (void)env;
  return ((Object*)array)->length;
}
static jsize string_length(JNIEnv* env, jstring string) {
  (void)env;
  return ((Object*)string)->length;
}
static void units_region(JNIEnv* env, jobject object, jsize at, jsize length, jchar* out) {
  (void)env;
  memcpy(out, (jchar*)((Object*)object)->data + at, (size_t)length * sizeof(jchar));
}
static void string_region(JNIEnv* env, jstring s, jsize at, jsize length, jchar* out) {
  units_region(env, s, at, length, out);
}
static void char_region(JNIEnv* env, jcharArray a, jsize at, jsize length, jchar* out) {
  units_region(env, a, at, length, out);
}
static void byte_region(JNIEnv* env, jbyteArray a, jsize at, jsize length, jbyte* out) {
  (void)env;
  memcpy(out, (jbyte*)((Object*)a)->data + at, (size_t)length);
}
static jbyteArray new_byte_array(JNIEnv* env, jsize length) {
  (void)env;
  return (jbyteArray)make(1, length, NULL);
}
static void* get_critical(JNIEnv* env, jarray array, jboolean* copied) {
  (void)env;
  if (copied != NULL) *copied = JNI_FALSE;
  return ((Object*)array)->data;
}
static void release_critical(JNIEnv* env, jarray array, void* elements, jint mode) {
  (void)env, (void)array, (void)elements, (void)mode;
}
static void delete_local_ref(JNIEnv* env, jobject object) {
  (void)env, (void)object;
}
static jboolean exception_check(JNIEnv* env) {
  (void)env;
  return JNI_FALSE;
}
static jstring new_string(JNIEnv* env, const jchar* units, jsize length) {
  (void)env;
  return (jstring)make(0, length, units);
}
static jmethodID static_method_id(JNIEnv* env, jclass type, const char* name, const char* sig) {
  (void)env, (void)type, (void)sig;
  return (jmethodID)(void*)name;
}
static jobjectArray new_object_array(JNIEnv* env, jsize length, jclass type, jobject first) {
  (void)env, (void)type, (void)first;
  return (jobjectArray)make(1, length * (jsize)sizeof(jobject), NULL);
}
static void set_element(JNIEnv* env, jobjectArray array, jsize at, jobject value) {
  (void)env;
  ((jobject*)((Object*)array)->data)[at] = value;
}
static jint register_natives(JNIEnv* env, jclass type, const JNINativeMethod* methods, jint n) {
  (void)env, (void)type;
  for (jint i = 0; i < n && registered_count < 8; ++i) registered[registered_count++] = methods[i];
  return 0;
}

static struct JNINativeInterface_ functions;
static JNIEnv env_value = &functions;

static jint get_env(JavaVM* vm, void** env, jint version) {
  (void)vm, (void)version;
  *env = &env_value;
  return JNI_OK;
}

static void* method(const char* name, const char* signature) {
  for (int i = 0; i < registered_count; ++i)
    if (strcmp(registered[i].name, name) == 0 && strcmp(registered[i].signature, signature) == 0)
      return registered[i].fnPtr;
  fprintf(stderr, "FAIL: no native method %s%s registered\n", name, signature);
  exit(1);
}

typedef jbyteArray (*Text)(JNIEnv*, jclass, jint, jint, jobject, jobject, jobject);

static int failures;

static void expect(int good, const char* what) {
  if (!good) {
    fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: jni_check LIBRARY\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "FAIL: %s\n", dlerror());
    return 1;
  }
  jint (*on_load)(JavaVM*, void*) = NULL;
  void* found = dlsym(library, "JNI_OnLoad");
  memcpy(&on_load, &found, sizeof on_load);
  if (on_load == NULL) {
    fprintf(stderr, "FAIL: no JNI_OnLoad\n");
    return 1;
  }
  functions.FindClass = find_class;
  functions.ThrowNew = throw_new;
  functions.GetArrayLength = array_length;
  functions.GetStringLength = string_length;
  functions.GetStringRegion = string_region;
  functions.GetCharArrayRegion = char_region;
  functions.GetByteArrayRegion = byte_region;
  functions.NewByteArray = new_byte_array;
  functions.GetPrimitiveArrayCritical = get_critical;
  functions.ReleasePrimitiveArrayCritical = release_critical;
  functions.DeleteLocalRef = delete_local_ref;
  functions.ExceptionCheck = exception_check;
  functions.NewString = new_string;
  functions.GetStaticMethodID = static_method_id;
  functions.NewObjectArray = new_object_array;
  functions.SetObjectArrayElement = set_element;
  functions.RegisterNatives = register_natives;
  struct JNIInvokeInterface_ invoke;
  memset(&invoke, 0, sizeof invoke);
  invoke.GetEnv = get_env;
  JavaVM vm = &invoke;
  expect(on_load(&vm, NULL) == JNI_VERSION_1_8, "JNI_OnLoad");

  Text text = NULL;
  void* pointer = method("text", "(IILjava/lang/Object;Ljava/lang/Object;Ljava/lang/Object;)[B");
  memcpy(&text, &pointer, sizeof text);
  method("opens", "(ILjava/lang/Object;Ljava/lang/Object;)Z");
  method("openToken", "([B)[B");
  jclass type = find_class(&env_value, "dev/quorvane/Quorvane");

  /* The operations' numbers are those of Quorvane.java: 2 computeClientHash, 3 otpEncode, 4
   * otpDecode. The known answer is the table's (tests/conformance/cases.json). */
  Object* hash = (Object*)text(
      &env_value, type, 2, 0, (jobject)string_of("user.name", -1),
      (jobject)string_of("hunter2", -1),
      (jobject)string_of("0000000000000000000000000000000000000000000000000000000000000000", -1));
  expect(hash != NULL && hash->length == 64 &&
             memcmp(hash->data, "801213e5853fd0214bf31564edc71f814c809a73968a7e357deb3b2dd0aca86a",
                    64) == 0,
         "the client hash's known answer");
  const jchar password[] = {'p', 0xE4, 's', 's', 0, 0xD83D, 0xDD11}; /* "päss", NUL, a key */
  Object* chars = make(0, 7, password);
  Object* envelope = (Object*)text(&env_value, type, 3, 1, (jobject)chars, NULL, NULL);
  expect(envelope != NULL && envelope->length == 4 * ((2 * 10 + 2) / 3), "otpEncode of a char[]");
  if (envelope != NULL) {
    Object* as_string = make(0, envelope->length, NULL);
    for (jsize i = 0; i < envelope->length; ++i)
      ((jchar*)as_string->data)[i] = ((unsigned char*)envelope->data)[i];
    Object* opened = (Object*)text(&env_value, type, 4, 0, (jobject)as_string, NULL, NULL);
    expect(opened != NULL && opened->length == 10 &&
               memcmp(opened->data, "p\xC3\xA4ss\0\xF0\x9F\x94\x91", 10) == 0,
           "otpDecode gives the text's UTF-8");
  }
  const jchar lone[] = {'a', 0xD800};
  expect(text(&env_value, type, 3, 0, (jobject)make(0, 2, lone), NULL, NULL) == NULL,
         "a lone surrogate gives no envelope");
  if (failures != 0) return 1;
  printf(
      "%s: JNI_OnLoad registered the methods; a client hash, an envelope and a lone surrogate "
      "gave what they must\n",
      argv[1]);
  return 0;
}
