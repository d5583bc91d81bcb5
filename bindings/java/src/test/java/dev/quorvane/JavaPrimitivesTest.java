package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.util.Base64;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Every text checked against Java's own MessageDigest, Cipher and Base64, both ways. */
class JavaPrimitivesTest {
  static Stream<Arguments> accounts() {
    return Stream.of(
        Arguments.of("ada@example.com", "hunter2"),
        Arguments.of("  Ada.Lovelace@Example.COM\u3000\u2028", "pässwörd"),
        Arguments.of("\u001cBob@Example.com", "x"), // U+001C is not trimmed
        Arguments.of("\u0130STANBUL@example.com", "\ud83d\udd11 key"), // İ: i and U+0307
        Arguments.of("ÉMILE@exemple.fr\u0085\u00a0", "a:b"),
        Arguments.of("nul\u0000@example.com", "pass\u0000word"), // NUL is one byte, not two
        Arguments.of("", ""));
  }

  @ParameterizedTest
  @MethodSource("accounts")
  void clientHashIsEightRoundsOfMessageDigest(String email, String password) throws Exception {
    String salt = Quorvane.generateSalt().orElseThrow();
    assertTrue(salt.matches("[0-9a-f]{64}"), salt);
    String expected = Peers.clientHash(email, password, salt);
    assertEquals(expected, Quorvane.computeClientHash(email, password, salt).orElseThrow());
    assertEquals(
        expected, Quorvane.computeClientHash(email, password.toCharArray(), salt).orElseThrow());
  }

  @ParameterizedTest
  @MethodSource("accounts")
  void plainSeedOpensWithBase64AndMessageDigest(String email, String password) throws Exception {
    String digest = Peers.seedDigest(email, password);
    for (String seed :
        new String[] {
          Quorvane.encodeSeed(email, password).orElseThrow(),
          Quorvane.encodeSeed(email, password.toCharArray()).orElseThrow()
        }) {
      assertEquals(
          email + "_" + password + ":" + digest,
          new String(Peers.openEnvelope(seed), StandardCharsets.UTF_8));
    }
    String madeHere = Peers.makeEnvelope(Peers.utf8(email + "_" + password + ":" + digest));
    // The second ":"-separated field: a ":" in the account shifts it.
    String field = (email + "_" + password + ":" + digest).split(":", -1)[1];
    assertEquals(field, Quorvane.decodeSeed(madeHere).orElseThrow());
  }

  @ParameterizedTest
  @MethodSource("accounts")
  void keyedSeedOpensWithCipher(String email, String password) throws Exception {
    String key = Peers.freshKey();
    String other = Peers.freshKey();
    boolean opens = !(email + password).contains(":");
    String seed = Quorvane.encodeSeed(email, password, key).orElseThrow();
    String sealed = new String(Peers.openEnvelope(seed), StandardCharsets.US_ASCII);
    assertArrayEquals(Peers.utf8(email + "_" + password + ":" + key), Peers.aesOpen(sealed, key));
    assertEquals(opens, Quorvane.decodeSeed(seed, key));
    assertEquals(opens, Quorvane.decodeSeed(seed, key.toCharArray()));
    assertFalse(Quorvane.decodeSeed(seed, other));
    String charSeed =
        Quorvane.encodeSeed(email, password.toCharArray(), key.toCharArray()).orElseThrow();
    assertEquals(opens, Quorvane.decodeSeed(charSeed, key));
    String madeHere = Peers.keyedSeed(email, password, key);
    assertEquals(opens, Quorvane.decodeSeed(madeHere, key));
    assertFalse(Quorvane.decodeSeed(madeHere, other));
  }

  @ParameterizedTest
  @MethodSource("accounts")
  void envelopesOpenBothWays(String email, String password) {
    String text = email + password;
    String envelope = Quorvane.otpEncode(text).orElseThrow();
    byte[] utf8 = Peers.utf8(text);
    assertEquals(4 * ((2 * utf8.length + 2) / 3), envelope.length());
    assertArrayEquals(utf8, Peers.openEnvelope(envelope));
    assertArrayEquals(utf8, Peers.openEnvelope(Quorvane.otpEncode(text.toCharArray()).orElseThrow()));
    if (!text.isEmpty()) { // the empty envelope opens to nothing: it is too short
      assertEquals(text, Quorvane.otpDecode(Peers.makeEnvelope(utf8)).orElseThrow());
    }
  }

  @ParameterizedTest
  @ValueSource(strings = {"42", "", "ü:ser", "\u0000", "\ud83d\udd11"})
  void loginBearerTokenOpensBothWays(String userId) throws Exception {
    String hash = Peers.clientHash("a@b.c", "pw", "salt");
    String token = Quorvane.computeLoginBearerToken(userId, hash).orElseThrow();
    String opened = new String(Peers.openEnvelope(token), StandardCharsets.UTF_8);
    int split = opened.lastIndexOf(':');
    assertEquals(userId, opened.substring(0, split));
    assertEquals(hash, new String(Peers.openEnvelope(opened.substring(split + 1)), StandardCharsets.UTF_8));
    assertEquals(new Quorvane.LoginBearerToken(userId, hash),
        Quorvane.openLoginBearerToken(token).orElseThrow());
    String madeHere =
        Peers.makeEnvelope(Peers.utf8(userId + ":" + Peers.makeEnvelope(Peers.utf8(hash))));
    assertEquals(new Quorvane.LoginBearerToken(userId, hash),
        Quorvane.openLoginBearerToken(madeHere).orElseThrow());
  }

  @ParameterizedTest
  @ValueSource(ints = {0, 16, 24, 31, 33})
  void keysOfOtherThan32BytesAreRefused(int bytes) {
    String key = Base64.getEncoder().encodeToString(new byte[bytes]);
    assertTrue(Quorvane.encodeSeed("a@b.c", "pw", key).isEmpty());
    String seed = Quorvane.encodeSeed("a@b.c", "pw", Peers.freshKey()).orElseThrow();
    assertFalse(Quorvane.decodeSeed(seed, key));
    assertFalse(Quorvane.decodeSeed(seed, key.toCharArray()));
  }
}
