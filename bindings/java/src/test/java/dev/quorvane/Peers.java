package dev.quorvane;

import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.Base64;
import java.util.HexFormat;
import java.util.Locale;
import javax.crypto.Cipher;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.SecretKeySpec;

/** The texts as a Java team would write them by hand, with Java's own primitives. */
final class Peers {
  private static final SecureRandom RANDOM = new SecureRandom();

  // The characters the client hash trims from both ends of an e-mail.
  private static final String EMAIL_SPACE =
      "\t\n\u000b\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
          + "\u2009\u200a\u2028\u2029\u202f\u205f\u3000";

  private Peers() {}

  static byte[] utf8(String text) {
    return text.getBytes(StandardCharsets.UTF_8);
  }

  static String trimEmail(String email) {
    int start = 0;
    int end = email.length();
    while (start < end && EMAIL_SPACE.indexOf(email.charAt(start)) >= 0) ++start;
    while (end > start && EMAIL_SPACE.indexOf(email.charAt(end - 1)) >= 0) --end;
    return email.substring(start, end);
  }

  static String clientHash(String email, String password, String salt) throws Exception {
    MessageDigest sha256 = MessageDigest.getInstance("SHA-256");
    String normal = trimEmail(email).toLowerCase(Locale.ROOT);
    byte[] digest = sha256.digest(utf8(normal + "_" + password + salt));
    for (int round = 0; round < 7; ++round) digest = sha256.digest(digest);
    return HexFormat.of().formatHex(digest);
  }

  static String seedDigest(String email, String password) throws Exception {
    byte[] digest = MessageDigest.getInstance("SHA-256").digest(utf8(email + "_" + password));
    return Base64.getEncoder().encodeToString(digest);
  }

  /** A one-time-pad envelope: Base64 of pad || (data XOR pad). */
  static String makeEnvelope(byte[] data) {
    byte[] raw = new byte[2 * data.length];
    byte[] pad = new byte[data.length];
    RANDOM.nextBytes(pad);
    for (int i = 0; i < data.length; ++i) {
      raw[i] = pad[i];
      raw[data.length + i] = (byte) (data[i] ^ pad[i]);
    }
    return Base64.getEncoder().encodeToString(raw);
  }

  static byte[] openEnvelope(String envelope) {
    byte[] raw = Base64.getDecoder().decode(envelope);
    int half = raw.length / 2;
    byte[] data = new byte[half];
    for (int i = 0; i < half; ++i) data[i] = (byte) (raw[i] ^ raw[half + i]);
    return data;
  }

  /** Base64 of IV || AES-256-CBC with PKCS#7 padding. */
  static String aesSeal(byte[] data, String key) throws GeneralSecurityException {
    byte[] iv = new byte[16];
    RANDOM.nextBytes(iv);
    Cipher cipher = Cipher.getInstance("AES/CBC/PKCS5Padding");
    cipher.init(
        Cipher.ENCRYPT_MODE,
        new SecretKeySpec(Base64.getDecoder().decode(key), "AES"),
        new IvParameterSpec(iv));
    byte[] sealed = cipher.doFinal(data);
    byte[] raw = new byte[16 + sealed.length];
    System.arraycopy(iv, 0, raw, 0, 16);
    System.arraycopy(sealed, 0, raw, 16, sealed.length);
    return Base64.getEncoder().encodeToString(raw);
  }

  static byte[] aesOpen(String envelope, String key) throws GeneralSecurityException {
    byte[] raw = Base64.getDecoder().decode(envelope);
    Cipher cipher = Cipher.getInstance("AES/CBC/PKCS5Padding");
    cipher.init(
        Cipher.DECRYPT_MODE,
        new SecretKeySpec(Base64.getDecoder().decode(key), "AES"),
        new IvParameterSpec(raw, 0, 16));
    return cipher.doFinal(raw, 16, raw.length - 16);
  }

  static String keyedSeed(String email, String password, String key) throws Exception {
    String sealed = aesSeal(utf8(email + "_" + password + ":" + key), key);
    return makeEnvelope(sealed.getBytes(StandardCharsets.US_ASCII));
  }

  static String freshKey() {
    return Quorvane.generateRandomAESKeyString().orElseThrow();
  }
}
