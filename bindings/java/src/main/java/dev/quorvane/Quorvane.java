package dev.quorvane;

import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharsetDecoder;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;
import java.util.Locale;
import java.util.Objects;
import java.util.Optional;

/**
 * Quorvane's operations for the JVM: the library itself, reached through JNI over its C
 * interface, so that every text is byte for byte the one the C++ library, the command and the
 * other packages make.
 *
 * <p>Texts go in as {@code String} or, for passwords and keys, also as {@code char[]}; they are
 * converted to UTF-8 exactly (a text holding a lone surrogate has no UTF-8 form and makes the
 * result absent, or {@code false}), never through JNI's Modified UTF-8. Text results are {@code
 * Optional<String>}, empty when the library gives no result; the empty optional carries no
 * reason. A {@code null} argument throws {@link NullPointerException}: a key given as {@code null}
 * is never taken for the call without a key.
 *
 * <p>The library wipes every native copy it makes of an argument or a result. A {@code char[]}
 * stays the caller's to wipe ({@code Arrays.fill(password, '\0')}); a {@code String} cannot be
 * wiped at all, so pass secrets the caller holds in a {@code char[]} as one.
 *
 * <p>Every method is static, thread-safe and keeps no state. The native library is loaded at
 * first use: the one named by the system property {@code quorvane.library} (an absolute path to
 * an installed {@code libquorvane_jni.so}) or else the one this jar carries for the running
 * platform.
 */
public final class Quorvane {
  /** The library's version, 1.0 ({@code QuorvaneVersionNumber}). */
  public static final double QuorvaneVersionNumber;

  /** The build's identification line, ending in a line feed ({@code QuorvaneVersionString}). */
  public static final String QuorvaneVersionString;

  // The system property that names an installed JNI library to load in place of the jar's.
  private static final String LIBRARY_PROPERTY = "quorvane.library";

  static {
    load();
    QuorvaneVersionNumber = versionNumber();
    QuorvaneVersionString = versionString();
  }

  /**
   * The user id and the client hash inside a login bearer token.
   *
   * @param userId the user id
   * @param clientHash the client hash
   */
  public record LoginBearerToken(String userId, String clientHash) {
    /** Both parts, each present. */
    public LoginBearerToken {
      Objects.requireNonNull(userId, "userId");
      Objects.requireNonNull(clientHash, "clientHash");
    }
  }

  // The operations' numbers, as the native library's table has them (native/quorvane_jni.c).
  private static final int GENERATE_RANDOM_AES_KEY_STRING = 0;
  private static final int GENERATE_SALT = 1;
  private static final int COMPUTE_CLIENT_HASH = 2;
  private static final int OTP_ENCODE = 3;
  private static final int OTP_DECODE = 4;
  private static final int ENCODE_SEED = 5;
  private static final int ENCODE_SEED_WITH_KEY = 6;
  private static final int DECODE_SEED = 7;
  private static final int COMPUTE_LOGIN_BEARER_TOKEN = 8;

  // How each argument crosses, two bits each in a call's kinds: a String (0), a char[] (CHARS_i),
  // or the ISO-8859-1 bytes of a String that must be ASCII to be valid at all (BYTES_i: an
  // envelope, a seed, a token, a key text). For such a text those bytes are its UTF-8, and for
  // any other they hold a byte no valid one can (0x80 and above, or '?' for a character beyond
  // U+00FF), so the result is the same; String.getBytes makes them at memory speed.
  private static final int CHARS_0 = 1;
  private static final int CHARS_1 = 1 << 2;
  private static final int CHARS_2 = 1 << 4;
  private static final int BYTES_0 = 2;
  private static final int BYTES_1 = 2 << 2;
  private static final int BYTES_2 = 2 << 4;

  private Quorvane() {}

  /**
   * A fresh AES-256 key text: the Base64 text of 32 random bytes (44 characters).
   *
   * @return the key text, or empty when the random source failed
   */
  public static Optional<String> generateRandomAESKeyString() {
    return ascii(call(GENERATE_RANDOM_AES_KEY_STRING, 0, null, null, null));
  }

  /**
   * A fresh salt: 32 random bytes as 64 lowercase hex digits.
   *
   * @return the salt, or empty when the random source failed
   */
  public static Optional<String> generateSalt() {
    return ascii(call(GENERATE_SALT, 0, null, null, null));
  }

  /**
   * The client hash of an e-mail, a password and a salt: eight rounds of SHA-256, as 64 lowercase
   * hex digits. The e-mail is trimmed of Unicode whitespace and lowercased first.
   *
   * @param email the e-mail
   * @param password the password
   * @param salt the salt
   * @return the client hash, or empty when a text has no UTF-8 form
   */
  public static Optional<String> computeClientHash(String email, String password, String salt) {
    return ascii(
        call(COMPUTE_CLIENT_HASH, 0, need(email, "email"), need(password, "password"),
            need(salt, "salt")));
  }

  /**
   * {@link #computeClientHash(String, String, String)} with the password in a {@code char[]}.
   *
   * @param email the e-mail
   * @param password the password, left as it is: the caller wipes it
   * @param salt the salt
   * @return the client hash, or empty when a text has no UTF-8 form
   */
  public static Optional<String> computeClientHash(String email, char[] password, String salt) {
    return ascii(
        call(COMPUTE_CLIENT_HASH, CHARS_1, need(email, "email"), need(password, "password"),
            need(salt, "salt")));
  }

  /**
   * The one-time-pad envelope of a text. It hides the text from a casual glance only: the
   * envelope carries its own pad.
   *
   * @param text the text
   * @return the envelope, or empty when the text has no UTF-8 form or the random source failed
   */
  public static Optional<String> otpEncode(String text) {
    return ascii(call(OTP_ENCODE, 0, need(text, "text"), null, null));
  }

  /**
   * {@link #otpEncode(String)} of a text in a {@code char[]}.
   *
   * @param text the text, left as it is: the caller wipes it
   * @return the envelope, or empty when the text has no UTF-8 form or the random source failed
   */
  public static Optional<String> otpEncode(char[] text) {
    return ascii(call(OTP_ENCODE, CHARS_0, need(text, "text"), null, null));
  }

  /**
   * The text inside a one-time-pad envelope.
   *
   * @param envelope the envelope
   * @return the text, or empty when the envelope does not open to UTF-8
   */
  public static Optional<String> otpDecode(String envelope) {
    return opened(call(OTP_DECODE, BYTES_0, latin1(need(envelope, "envelope")), null, null));
  }

  /**
   * The plain seed of an e-mail and a password: a one-time-pad envelope of both and their
   * SHA-256 digest, which anyone who holds it can open.
   *
   * @param email the e-mail
   * @param password the password
   * @return the seed, or empty when a text has no UTF-8 form or the random source failed
   */
  public static Optional<String> encodeSeed(String email, String password) {
    return ascii(
        call(ENCODE_SEED, 0, need(email, "email"), need(password, "password"), null));
  }

  /**
   * {@link #encodeSeed(String, String)} with the password in a {@code char[]}.
   *
   * @param email the e-mail
   * @param password the password, left as it is: the caller wipes it
   * @return the seed, or empty when a text has no UTF-8 form or the random source failed
   */
  public static Optional<String> encodeSeed(String email, char[] password) {
    return ascii(
        call(ENCODE_SEED, CHARS_1, need(email, "email"), need(password, "password"), null));
  }

  /**
   * The keyed seed of an e-mail and a password under a key text: AES-256-CBC under the key,
   * inside a one-time-pad envelope. Nothing detects a changed seed.
   *
   * @param email the e-mail
   * @param password the password
   * @param hashKey the key text, as {@link #generateRandomAESKeyString()} makes; never null
   * @return the seed, or empty when the key is not the Base64 of 32 bytes, a text has no UTF-8
   *     form, or the random source or the cipher failed
   */
  public static Optional<String> encodeSeed(String email, String password, String hashKey) {
    return ascii(
        call(ENCODE_SEED_WITH_KEY, BYTES_2, need(email, "email"), need(password, "password"),
            latin1(need(hashKey, "hashKey"))));
  }

  /**
   * {@link #encodeSeed(String, String, String)} with the password and the key in {@code char[]}s.
   *
   * @param email the e-mail
   * @param password the password, left as it is: the caller wipes it
   * @param hashKey the key text, left as it is: the caller wipes it
   * @return the seed, or empty as for the {@code String} form
   */
  public static Optional<String> encodeSeed(String email, char[] password, char[] hashKey) {
    return ascii(
        call(ENCODE_SEED_WITH_KEY, CHARS_1 | CHARS_2, need(email, "email"),
            need(password, "password"), need(hashKey, "hashKey")));
  }

  /**
   * The second ":"-separated field inside a plain seed: the Base64 SHA-256 digest of the e-mail,
   * "_" and the password.
   *
   * @param otpKey the seed
   * @return the field, or empty when the seed does not open or holds no such field
   */
  public static Optional<String> decodeSeed(String otpKey) {
    return opened(call(DECODE_SEED, BYTES_0, latin1(need(otpKey, "otpKey")), null, null));
  }

  /**
   * Whether a keyed seed opens under a key text and holds that key.
   *
   * @param otpKey the seed
   * @param hashKey the key text; never null
   * @return true when the seed opens under the key and holds it, false on any failure
   */
  public static boolean decodeSeed(String otpKey, String hashKey) {
    return verify(BYTES_0 | BYTES_1, latin1(need(otpKey, "otpKey")), latin1(need(hashKey, "hashKey")));
  }

  /**
   * {@link #decodeSeed(String, String)} with the key in a {@code char[]}.
   *
   * @param otpKey the seed
   * @param hashKey the key text, left as it is: the caller wipes it
   * @return true when the seed opens under the key and holds it, false on any failure
   */
  public static boolean decodeSeed(String otpKey, char[] hashKey) {
    return verify(BYTES_0 | CHARS_1, latin1(need(otpKey, "otpKey")), need(hashKey, "hashKey"));
  }

  /**
   * The login bearer token of a user id and a client hash: a one-time-pad envelope of the user
   * id, ":" and the client hash's own envelope. Treat it as a bearer secret.
   *
   * @param userId the user id
   * @param clientHash the client hash
   * @return the token, or empty when a text has no UTF-8 form or the random source failed
   */
  public static Optional<String> computeLoginBearerToken(String userId, String clientHash) {
    return ascii(
        call(COMPUTE_LOGIN_BEARER_TOKEN, 0, need(userId, "userId"),
            need(clientHash, "clientHash"), null));
  }

  /**
   * The user id and the client hash inside a login bearer token. Opening proves nothing: anyone
   * who holds a token can open it, and anyone can make one.
   *
   * @param token the token
   * @return both parts, or empty when the token or the client hash's envelope inside it does not
   *     open, or the opened text holds no ":"
   */
  public static Optional<LoginBearerToken> openLoginBearerToken(String token) {
    byte[] bytes = latin1(need(token, "token"));
    byte[] parts;
    try {
      parts = openToken(bytes);
    } finally {
      wipe(bytes);
    }
    if (parts == null) return Optional.empty();
    try {
      // The user id's length in four bytes, big-endian, then the user id, then the client hash.
      int length = ByteBuffer.wrap(parts).getInt();
      Optional<String> userId = decoded(parts, 4, length);
      Optional<String> clientHash = decoded(parts, 4 + length, parts.length - 4 - length);
      return userId.isPresent() && clientHash.isPresent()
          ? Optional.of(new LoginBearerToken(userId.get(), clientHash.get()))
          : Optional.empty();
    } finally {
      wipe(parts);
    }
  }

  /** A result that is ASCII by construction (hex, Base64, envelopes): one character a byte. */
  private static Optional<String> ascii(byte[] result) {
    if (result == null) return Optional.empty();
    String text = new String(result, StandardCharsets.ISO_8859_1);
    wipe(result);
    return Optional.of(text);
  }

  /** An opened text: its UTF-8 decoded strictly ({@link #decoded}), the array wiped after. */
  private static Optional<String> opened(byte[] result) {
    if (result == null) return Optional.empty();
    try {
      return decoded(result, 0, result.length);
    } finally {
      wipe(result);
    }
  }

  /**
   * Bytes of UTF-8 decoded strictly: bytes that are not UTF-8 make it absent. A UTF-16 copy made
   * on the way is wiped.
   */
  private static Optional<String> decoded(byte[] bytes, int offset, int length) {
    // Every byte one character, none a replacement: ASCII, decoded exactly.
    String fast = new String(bytes, offset, length, StandardCharsets.UTF_8);
    if (fast.length() == length && fast.indexOf('\uFFFD') < 0) return Optional.of(fast);
    CharsetDecoder decoder =
        StandardCharsets.UTF_8
            .newDecoder()
            .onMalformedInput(CodingErrorAction.REPORT)
            .onUnmappableCharacter(CodingErrorAction.REPORT);
    CharBuffer chars = CharBuffer.allocate(length);
    try {
      ByteBuffer in = ByteBuffer.wrap(bytes, offset, length);
      if (decoder.decode(in, chars, true).isError() || decoder.flush(chars).isError()) {
        return Optional.empty();
      }
      return Optional.of(new String(chars.array(), 0, chars.position()));
    } finally {
      Arrays.fill(chars.array(), '\0');
    }
  }

  private static byte[] latin1(String text) {
    return text.getBytes(StandardCharsets.ISO_8859_1);
  }

  private static void wipe(Object value) {
    if (value instanceof byte[]) Arrays.fill((byte[]) value, (byte) 0);
  }

  /** The native text operation; the byte[] arguments made here are wiped after it. */
  private static byte[] call(int operation, int kinds, Object a, Object b, Object c) {
    try {
      return text(operation, kinds, a, b, c);
    } finally {
      wipe(a);
      wipe(b);
      wipe(c);
    }
  }

  private static boolean verify(int kinds, Object otpKey, Object hashKey) {
    try {
      return opens(kinds, otpKey, hashKey);
    } finally {
      wipe(otpKey);
      wipe(hashKey);
    }
  }

  private static <T> T need(T argument, String name) {
    return Objects.requireNonNull(argument, name);
  }

  // The native methods, registered by the JNI library's JNI_OnLoad. text() returns null for an
  // absent result, else the result's UTF-8; kinds tells how each argument crosses.
  private static native byte[] text(int operation, int kinds, Object a, Object b, Object c);

  private static native boolean opens(int kinds, Object otpKey, Object hashKey);

  private static native byte[] openToken(byte[] token);

  private static native double versionNumber();

  private static native String versionString();

  /**
   * Prints the keyed seed operations' diagnostic line ("Encryption failed with status: N" or
   * "Decryption failed with status: N", with its line feed) through System.out, as the library
   * writes it to standard output elsewhere; the native library calls it once the call is done.
   */
  private static void diagnostic(String line) {
    System.out.print(line);
  }

  /** The jar's resource directory of the running platform's JNI library. */
  static String platform() {
    String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT).replace(' ', '_');
    String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
    return os + "-" + arch;
  }

  private static void load() {
    String installed = System.getProperty(LIBRARY_PROPERTY);
    if (installed != null && !installed.isEmpty()) {
      System.load(installed);
      return;
    }
    // On Android the app carries the library for its ABI (jniLibs/), which the system loads.
    if ("Dalvik".equals(System.getProperty("java.vm.name"))) {
      System.loadLibrary("quorvane_jni");
      return;
    }
    String name = System.mapLibraryName("quorvane_jni");
    String resource = "native/" + platform() + "/" + name;
    try (InputStream in = Quorvane.class.getResourceAsStream(resource)) {
      if (in == null) {
        loadFromLibraryPath(resource, name);
        return;
      }
      // A file of the process's own (created readable by its owner alone), removed once loaded:
      // the loaded library stays mapped.
      Path file = Files.createTempFile("quorvane_jni", ".so");
      try {
        Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
        System.load(file.toAbsolutePath().toString());
      } finally {
        Files.deleteIfExists(file);
      }
    } catch (IOException e) {
      throw new UncheckedIOException("cannot unpack the Quorvane JNI library", e);
    }
  }

  /** A jar without a library for this platform: one on java.library.path, or a clear error. */
  private static void loadFromLibraryPath(String resource, String name) {
    try {
      System.loadLibrary("quorvane_jni");
    } catch (UnsatisfiedLinkError e) {
      UnsatisfiedLinkError error = new UnsatisfiedLinkError(
          "this jar carries no Quorvane JNI library for " + platform() + " (dev/quorvane/"
              + resource + ") and java.library.path has none; set -D" + LIBRARY_PROPERTY
              + "=/path/to/" + name);
      error.initCause(e);
      throw error;
    }
  }
}
