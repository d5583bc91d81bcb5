// The Java side of the JVM benchmark (bench/java/run.sh): each operation through the Java
// package, and the same text written by hand with Java's own primitives (MessageDigest, Cipher,
// Base64, SecureRandom) as a team without the library would write it. Prints one JSON object of
// nanoseconds per call, each the best of several timed runs after a warm-up that lets the JIT
// compile the loop. Run with the package's jar on the class path:
//   java -cp bindings/java/target/quorvane-1.0.0.jar bench/java/Calls.java [SECONDS]
import dev.quorvane.Quorvane;
import java.nio.ByteBuffer;
import java.nio.CharBuffer;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.Base64;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.Locale;
import java.util.Map;
import java.util.function.Supplier;
import javax.crypto.Cipher;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

public class Calls {
  static final String EMAIL = "Ada.Lovelace@Example.com";
  static final String PASSWORD = "correct horse battery staple";
  static final String SALT = "5".repeat(64);
  static final String TEXT = "sixteen bytes!!!";
  static final String KIB_TEXT = "x".repeat(1 << 10);
  static final String MIB_TEXT = "x".repeat(1 << 20);
  static final String KEY = Quorvane.generateRandomAESKeyString().orElseThrow();
  static final String ENVELOPE = Quorvane.otpEncode(TEXT).orElseThrow();
  static final String KIB_ENVELOPE = Quorvane.otpEncode(KIB_TEXT).orElseThrow();
  static final String MIB_ENVELOPE = Quorvane.otpEncode(MIB_TEXT).orElseThrow();
  static final String PLAIN_SEED = Quorvane.encodeSeed(EMAIL, PASSWORD).orElseThrow();
  static final String SEED = Quorvane.encodeSeed(EMAIL, PASSWORD, KEY).orElseThrow();
  static final String HASH = Quorvane.computeClientHash(EMAIL, PASSWORD, SALT).orElseThrow();
  static final String TOKEN = Quorvane.computeLoginBearerToken("42", HASH).orElseThrow();

  /** The texts written by hand: what the library replaces. */
  static final class ByHand {
    static final SecureRandom RANDOM = new SecureRandom();
    static final String SPACE = "\t\n\u000b\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003"
        + "\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000";

    static String trim(String email) {
      int start = 0;
      int end = email.length();
      while (start < end && SPACE.indexOf(email.charAt(start)) >= 0) ++start;
      while (end > start && SPACE.indexOf(email.charAt(end - 1)) >= 0) --end;
      return email.substring(start, end);
    }

    static String clientHash(String email, String password, String salt) throws Exception {
      MessageDigest sha = MessageDigest.getInstance("SHA-256");
      byte[] digest = sha.digest((trim(email).toLowerCase(Locale.ROOT) + "_" + password + salt)
          .getBytes(StandardCharsets.UTF_8));
      for (int i = 0; i < 7; ++i) digest = sha.digest(digest);
      return HexFormat.of().formatHex(digest);
    }

    static byte[] strictUtf8(String text) throws CharacterCodingException {
      ByteBuffer bytes = StandardCharsets.UTF_8.newEncoder()
          .onMalformedInput(CodingErrorAction.REPORT)
          .onUnmappableCharacter(CodingErrorAction.REPORT)
          .encode(CharBuffer.wrap(text));
      byte[] out = new byte[bytes.remaining()];
      bytes.get(out);
      return out;
    }

    static String strictText(byte[] bytes, int offset, int length) throws CharacterCodingException {
      return StandardCharsets.UTF_8.newDecoder()
          .onMalformedInput(CodingErrorAction.REPORT)
          .onUnmappableCharacter(CodingErrorAction.REPORT)
          .decode(ByteBuffer.wrap(bytes, offset, length)).toString();
    }

    static String otpEncode(byte[] data) {
      byte[] raw = new byte[2 * data.length];
      byte[] pad = new byte[data.length];
      RANDOM.nextBytes(pad);
      for (int i = 0; i < data.length; ++i) {
        raw[i] = pad[i];
        raw[data.length + i] = (byte) (data[i] ^ pad[i]);
      }
      return Base64.getEncoder().encodeToString(raw);
    }

    static byte[] otpOpen(String envelope) {
      byte[] raw = Base64.getDecoder().decode(envelope);
      if (raw.length < 2 || raw.length % 2 != 0) return null;
      int half = raw.length / 2;
      byte[] data = new byte[half];
      for (int i = 0; i < half; ++i) data[i] = (byte) (raw[i] ^ raw[half + i]);
      return data;
    }

    static String otpDecode(String envelope) throws CharacterCodingException {
      byte[] data = otpOpen(envelope);
      return data == null ? null : strictText(data, 0, data.length);
    }

    static String digest(String email, String password) throws Exception {
      return Base64.getEncoder().encodeToString(MessageDigest.getInstance("SHA-256")
          .digest((email + "_" + password).getBytes(StandardCharsets.UTF_8)));
    }

    static String plainSeed(String email, String password) throws Exception {
      return otpEncode(strictUtf8(email + "_" + password + ":" + digest(email, password)));
    }

    static Cipher cipher(int mode, String key, byte[] iv, int offset) throws GeneralSecurityException {
      Cipher cipher = Cipher.getInstance("AES/CBC/PKCS5Padding");
      cipher.init(mode, new SecretKeySpec(Base64.getDecoder().decode(key), "AES"),
          new IvParameterSpec(iv, offset, 16));
      return cipher;
    }

    static String keyedSeed(String email, String password, String key) throws Exception {
      byte[] iv = new byte[16];
      RANDOM.nextBytes(iv);
      byte[] sealed = cipher(Cipher.ENCRYPT_MODE, key, iv, 0)
          .doFinal(strictUtf8(email + "_" + password + ":" + key));
      byte[] raw = new byte[16 + sealed.length];
      System.arraycopy(iv, 0, raw, 0, 16);
      System.arraycopy(sealed, 0, raw, 16, sealed.length);
      return otpEncode(Base64.getEncoder().encode(raw));
    }

    static String field(String text) {
      int first = text.indexOf(':');
      if (first < 0) return null;
      int second = text.indexOf(':', first + 1);
      return text.substring(first + 1, second < 0 ? text.length() : second);
    }

    static String decodeSeed(String seed) throws CharacterCodingException {
      String text = otpDecode(seed);
      return text == null ? null : field(text);
    }

    static boolean decodeSeed(String seed, String key) {
      try {
        byte[] raw = Base64.getDecoder().decode(otpOpen(seed));
        byte[] opened = cipher(Cipher.DECRYPT_MODE, key, raw, 0).doFinal(raw, 16, raw.length - 16);
        String found = field(strictText(opened, 0, opened.length));
        return found != null && MessageDigest.isEqual(
            found.getBytes(StandardCharsets.UTF_8), key.getBytes(StandardCharsets.UTF_8));
      } catch (Exception e) {
        return false;
      }
    }

    static String token(String userId, String hash) throws Exception {
      return otpEncode(strictUtf8(userId + ":" + otpEncode(strictUtf8(hash))));
    }

    static String[] openToken(String token) throws Exception {
      String text = otpDecode(token);
      int cut = text.lastIndexOf(':');
      return new String[] {text.substring(0, cut), otpDecode(text.substring(cut + 1))};
    }

    static String randomHex() {
      byte[] bytes = new byte[32];
      RANDOM.nextBytes(bytes);
      return HexFormat.of().formatHex(bytes);
    }

    static String randomKey() {
      byte[] bytes = new byte[32];
      RANDOM.nextBytes(bytes);
      return Base64.getEncoder().encodeToString(bytes);
    }
  }

  interface Call {
    Object run() throws Exception;
  }

  static volatile Object sink;

  /** Nanoseconds per call: the best of five runs of a count that takes about `seconds` / 5. */
  static double time(Call call, double seconds) throws Exception {
    for (long end = System.nanoTime() + 300_000_000L; System.nanoTime() < end; ) sink = call.run();
    long count = 1;
    while (true) {
      long start = System.nanoTime();
      for (long i = 0; i < count; ++i) sink = call.run();
      long took = System.nanoTime() - start;
      if (took > seconds / 5 * 1e9) break;
      count *= 2;
    }
    double best = Double.MAX_VALUE;
    for (int run = 0; run < 5; ++run) {
      long start = System.nanoTime();
      for (long i = 0; i < count; ++i) sink = call.run();
      best = Math.min(best, (double) (System.nanoTime() - start) / count);
    }
    return best;
  }

  public static void main(String[] args) throws Exception {
    double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 1.0;
    Map<String, Call> calls = new LinkedHashMap<>();
    calls.put("generateRandomAESKeyString", Quorvane::generateRandomAESKeyString);
    calls.put("generateSalt", Quorvane::generateSalt);
    calls.put("computeClientHash", () -> Quorvane.computeClientHash(EMAIL, PASSWORD, SALT));
    calls.put("otpEncode", () -> Quorvane.otpEncode(TEXT));
    calls.put("otpDecode", () -> Quorvane.otpDecode(ENVELOPE));
    calls.put("otpEncode1KiB", () -> Quorvane.otpEncode(KIB_TEXT));
    calls.put("otpDecode1KiB", () -> Quorvane.otpDecode(KIB_ENVELOPE));
    calls.put("otpEncode1MiB", () -> Quorvane.otpEncode(MIB_TEXT));
    calls.put("otpDecode1MiB", () -> Quorvane.otpDecode(MIB_ENVELOPE));
    calls.put("encodeSeed", () -> Quorvane.encodeSeed(EMAIL, PASSWORD));
    calls.put("encodeSeedKeyed", () -> Quorvane.encodeSeed(EMAIL, PASSWORD, KEY));
    calls.put("decodeSeed", () -> Quorvane.decodeSeed(PLAIN_SEED));
    calls.put("decodeSeedKeyed", () -> Quorvane.decodeSeed(SEED, KEY));
    calls.put("computeLoginBearerToken", () -> Quorvane.computeLoginBearerToken("42", HASH));
    calls.put("openLoginBearerToken", () -> Quorvane.openLoginBearerToken(TOKEN));
    calls.put("hand.generateRandomAESKeyString", ByHand::randomKey);
    calls.put("hand.generateSalt", ByHand::randomHex);
    calls.put("hand.computeClientHash", () -> ByHand.clientHash(EMAIL, PASSWORD, SALT));
    calls.put("hand.otpEncode", () -> ByHand.otpEncode(ByHand.strictUtf8(TEXT)));
    calls.put("hand.otpDecode", () -> ByHand.otpDecode(ENVELOPE));
    calls.put("hand.otpEncode1KiB", () -> ByHand.otpEncode(ByHand.strictUtf8(KIB_TEXT)));
    calls.put("hand.otpDecode1KiB", () -> ByHand.otpDecode(KIB_ENVELOPE));
    calls.put("hand.otpEncode1MiB", () -> ByHand.otpEncode(ByHand.strictUtf8(MIB_TEXT)));
    calls.put("hand.otpDecode1MiB", () -> ByHand.otpDecode(MIB_ENVELOPE));
    calls.put("hand.encodeSeed", () -> ByHand.plainSeed(EMAIL, PASSWORD));
    calls.put("hand.encodeSeedKeyed", () -> ByHand.keyedSeed(EMAIL, PASSWORD, KEY));
    calls.put("hand.decodeSeed", () -> ByHand.decodeSeed(PLAIN_SEED));
    calls.put("hand.decodeSeedKeyed", () -> ByHand.decodeSeed(SEED, KEY));
    calls.put("hand.computeLoginBearerToken", () -> ByHand.token("42", HASH));
    calls.put("hand.openLoginBearerToken", () -> ByHand.openToken(TOKEN));
    calls.put("emptyLambda", () -> null);
    // The hand-written texts must be the library's.
    check(ByHand.clientHash(EMAIL, PASSWORD, SALT).equals(HASH), "computeClientHash");
    check(Quorvane.decodeSeed(ByHand.keyedSeed(EMAIL, PASSWORD, KEY), KEY), "keyed seed");
    check(ByHand.decodeSeed(SEED, KEY), "keyed seed opened by hand");
    check(ByHand.decodeSeed(PLAIN_SEED).equals(Quorvane.decodeSeed(PLAIN_SEED).orElseThrow()), "plain seed");
    check(ByHand.openToken(TOKEN)[1].equals(HASH), "token");
    check(Quorvane.otpDecode(ByHand.otpEncode(ByHand.strictUtf8(KIB_TEXT))).orElseThrow().equals(KIB_TEXT), "otp");
    StringBuilder json = new StringBuilder("{");
    for (Map.Entry<String, Call> call : calls.entrySet()) {
      if (json.length() > 1) json.append(", ");
      json.append(String.format(Locale.ROOT, "\"%s\": %.1f", call.getKey(), time(call.getValue(), seconds)));
    }
    System.out.println(json.append("}"));
  }

  static void check(boolean good, String what) {
    if (!good) throw new AssertionError("the hand-written " + what + " is not the library's");
  }
}
