package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.TreeSet;
import java.util.function.Function;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The class's surface: nulls, texts without a UTF-8 form, char[] arguments, the constants. */
class SurfaceTest {
  private static final String KEY = Peers.freshKey();
  private static final String SEED = Quorvane.encodeSeed("a@b.c", "pw", KEY).orElseThrow();

  static Stream<Arguments> nullArguments() {
    char[] none = null;
    String no = null;
    return Stream.of(
        Arguments.of("email", (Executable) () -> Quorvane.computeClientHash(no, "p", "s")),
        Arguments.of("password", (Executable) () -> Quorvane.computeClientHash("e", no, "s")),
        Arguments.of("password", (Executable) () -> Quorvane.computeClientHash("e", none, "s")),
        Arguments.of("salt", (Executable) () -> Quorvane.computeClientHash("e", "p", null)),
        Arguments.of("text", (Executable) () -> Quorvane.otpEncode(no)),
        Arguments.of("text", (Executable) () -> Quorvane.otpEncode(none)),
        Arguments.of("envelope", (Executable) () -> Quorvane.otpDecode(null)),
        Arguments.of("password", (Executable) () -> Quorvane.encodeSeed("e", no)),
        Arguments.of("password", (Executable) () -> Quorvane.encodeSeed("e", none)),
        // A key given as null is never the plain form.
        Arguments.of("hashKey", (Executable) () -> Quorvane.encodeSeed("e", "p", no)),
        Arguments.of("hashKey", (Executable) () -> Quorvane.encodeSeed("e", "p".toCharArray(), none)),
        Arguments.of("otpKey", (Executable) () -> Quorvane.decodeSeed(null)),
        Arguments.of("hashKey", (Executable) () -> Quorvane.decodeSeed(SEED, no)),
        Arguments.of("hashKey", (Executable) () -> Quorvane.decodeSeed(SEED, none)),
        Arguments.of("userId", (Executable) () -> Quorvane.computeLoginBearerToken(null, "h")),
        Arguments.of("clientHash", (Executable) () -> Quorvane.computeLoginBearerToken("u", null)),
        Arguments.of("token", (Executable) () -> Quorvane.openLoginBearerToken(null)));
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("nullArguments")
  void nullThrowsNullPointerExceptionNamingTheArgument(String name, Executable call) {
    assertEquals(name, assertThrows(NullPointerException.class, call).getMessage());
  }

  // Each argument position with a lone surrogate (high, low, reversed pair, at the end), as a
  // String and as a char[]: no UTF-8 form, so no result, where JNI's Modified UTF-8 would give one.
  static Stream<Arguments> loneSurrogates() {
    List<String> lone = List.of("a\ud83d", "\udd11b", "\udd11\ud83d", "x\ud800y");
    Map<String, Function<String, Optional<?>>> calls =
        Map.ofEntries(
            Map.entry("hash email", t -> Quorvane.computeClientHash(t, "p", "s")),
            Map.entry("hash password", t -> Quorvane.computeClientHash("e", t, "s")),
            Map.entry("hash password[]", t -> Quorvane.computeClientHash("e", t.toCharArray(), "s")),
            Map.entry("hash salt", t -> Quorvane.computeClientHash("e", "p", t)),
            Map.entry("otpEncode", Quorvane::otpEncode),
            Map.entry("otpEncode[]", t -> Quorvane.otpEncode(t.toCharArray())),
            Map.entry("otpDecode", Quorvane::otpDecode),
            Map.entry("seed email", t -> Quorvane.encodeSeed(t, "p")),
            Map.entry("seed password", t -> Quorvane.encodeSeed("e", t)),
            Map.entry("seed password[]", t -> Quorvane.encodeSeed("e", t.toCharArray())),
            Map.entry("keyed email", t -> Quorvane.encodeSeed(t, "p", KEY)),
            Map.entry("keyed password", t -> Quorvane.encodeSeed("e", t, KEY)),
            Map.entry("keyed password[]",
                t -> Quorvane.encodeSeed("e", t.toCharArray(), KEY.toCharArray())),
            Map.entry("keyed key", t -> Quorvane.encodeSeed("e", "p", KEY + t)),
            Map.entry("decodeSeed", Quorvane::decodeSeed),
            Map.entry("token user", t -> Quorvane.computeLoginBearerToken(t, "h")),
            Map.entry("token hash", t -> Quorvane.computeLoginBearerToken("u", t)),
            Map.entry("open token", Quorvane::openLoginBearerToken));
    return calls.entrySet().stream()
        .flatMap(call -> lone.stream().map(text -> Arguments.of(call.getKey(), call.getValue(), text)));
  }

  @ParameterizedTest(name = "{0} {2}")
  @MethodSource("loneSurrogates")
  void aLoneSurrogateHasNoResult(String name, Function<String, Optional<?>> call, String text) {
    assertEquals(Optional.empty(), call.apply(text));
  }

  @Test
  void aLoneSurrogateInTheKeyedVerificationIsFalse() {
    assertTrue(Quorvane.decodeSeed(SEED, KEY));
    assertFalse(Quorvane.decodeSeed(SEED + "\ud800", KEY));
    assertFalse(Quorvane.decodeSeed(SEED, KEY + "\udc00"));
    assertFalse(Quorvane.decodeSeed(SEED, (KEY + "\udc00").toCharArray()));
  }

  @Test
  void astralCharactersAndNulCrossAsUtf8() {
    // Modified UTF-8 would give six bytes for the key emoji and two for NUL: 2n grows.
    String text = "\u0000\ud83d\udd11\u00e9\u20ac";
    String envelope = Quorvane.otpEncode(text).orElseThrow();
    assertArrayEquals(Peers.utf8(text), Peers.openEnvelope(envelope));
    assertEquals(text, Quorvane.otpDecode(envelope).orElseThrow());
    // Bytes that are not UTF-8 (CESU-8's surrogate halves, a cut sequence) open to nothing.
    assertEquals(Optional.empty(),
        Quorvane.otpDecode(Peers.makeEnvelope(new byte[] {(byte) 0xed, (byte) 0xa0, (byte) 0xbd})));
    assertEquals(Optional.empty(), Quorvane.otpDecode(Peers.makeEnvelope(new byte[] {'a', (byte) 0xc3})));
  }

  @Test
  void charArraysAreReadNotChanged() {
    char[] password = "pässwörd \ud83d\udd11".toCharArray();
    char[] key = KEY.toCharArray();
    char[] copy = password.clone();
    String seed = Quorvane.encodeSeed("a@b.c", password, key).orElseThrow();
    assertTrue(Quorvane.decodeSeed(seed, key));
    Quorvane.otpEncode(password);
    Quorvane.computeClientHash("a@b.c", password, "salt");
    assertArrayEquals(copy, password);
    assertArrayEquals(KEY.toCharArray(), key);
    assertEquals(Quorvane.computeClientHash("a@b.c", new String(password), "salt"),
        Quorvane.computeClientHash("a@b.c", password, "salt"));
  }

  @Test
  void longTextsCrossWhole() {
    // Longer than the stack buffers, with characters of one to four bytes.
    String text = "é€\ud83d\udd11a".repeat(70_000);
    String envelope = Quorvane.otpEncode(text).orElseThrow();
    assertEquals(text, Quorvane.otpDecode(envelope).orElseThrow());
    assertEquals(text, Quorvane.decodeSeed(Quorvane.otpEncode("a:" + text + ":b").orElseThrow()).orElseThrow());
    assertArrayEquals(Peers.utf8(text), Peers.openEnvelope(envelope));
  }

  // The binding reads arguments 2048 UTF-16 units at a time: a pair across that line must stay
  // whole, and a lone surrogate on either side of it must still be refused.
  static Stream<Arguments> pieceBoundaries() {
    String before = "a".repeat(2047);
    return Stream.of(
        Arguments.of(before + "\ud83d\udd11" + "b", true),
        Arguments.of(before + "\ud83d" + "b".repeat(10), false),
        Arguments.of(before + "b\udd11", false),
        Arguments.of("é".repeat(4095) + "\ud83d\udd11", true),
        Arguments.of("é".repeat(4095) + "\ud83d", false));
  }

  @ParameterizedTest
  @MethodSource("pieceBoundaries")
  void surrogatesAtThePieceBoundary(String text, boolean valid) {
    Optional<String> envelope = Quorvane.otpEncode(text);
    assertEquals(valid, envelope.isPresent());
    assertEquals(valid, Quorvane.otpEncode(text.toCharArray()).isPresent());
    if (valid) assertArrayEquals(Peers.utf8(text), Peers.openEnvelope(envelope.orElseThrow()));
  }

  // Envelopes, seeds, tokens and String keys cross as their ISO-8859-1 bytes: a character the
  // format cannot hold, in or beyond Latin-1, must still make the result absent (or false), as
  // its UTF-8 would, and never turn into a byte the format can hold.
  static Stream<Arguments> foreignCharacters() {
    return Stream.of("\u00e9", "\u00bf", "\u20ac", "\ud83d\udd11", "\ud800", "\u0000", "\u0141")
        .map(Arguments::of);
  }

  @ParameterizedTest
  @MethodSource("foreignCharacters")
  void aCharacterNoEnvelopeOrKeyHoldsMakesItInvalid(String foreign) {
    String envelope = Quorvane.otpEncode("a:b:c").orElseThrow();
    String token = Quorvane.computeLoginBearerToken("u", "h").orElseThrow();
    String[] spoilt = {
      envelope.substring(0, 4) + foreign + envelope.substring(5),
      envelope + foreign,
      foreign + envelope.substring(1)
    };
    for (String text : spoilt) {
      assertEquals(Optional.empty(), Quorvane.otpDecode(text), text);
      assertEquals(Optional.empty(), Quorvane.decodeSeed(text), text);
      assertFalse(Quorvane.decodeSeed(text, KEY), text);
    }
    String tokenSpoilt = token.substring(0, 8) + foreign + token.substring(9);
    assertEquals(Optional.empty(), Quorvane.openLoginBearerToken(tokenSpoilt));
    String key = KEY.substring(0, 10) + foreign + KEY.substring(11);
    assertEquals(Optional.empty(), Quorvane.encodeSeed("a@b.c", "pw", key));
    assertFalse(Quorvane.decodeSeed(SEED, key));
    assertFalse(Quorvane.decodeSeed(SEED, key.toCharArray()));
    // The same texts whole still open.
    assertEquals("b", Quorvane.decodeSeed(envelope).orElseThrow());
    assertTrue(Quorvane.openLoginBearerToken(token).isPresent());
  }

  @Test
  void versionConstants() {
    assertEquals(1.0, Quorvane.QuorvaneVersionNumber);
    assertEquals("@(#)PROGRAM:Quorvane  PROJECT:QuorvaneFramework-1\n", Quorvane.QuorvaneVersionString);
  }

  @Test
  void tokensThatDoNotOpen() {
    assertEquals(Optional.empty(), Quorvane.openLoginBearerToken(""));
    assertEquals(Optional.empty(), Quorvane.openLoginBearerToken(Peers.makeEnvelope(Peers.utf8("no colon"))));
    assertEquals(Optional.empty(),
        Quorvane.openLoginBearerToken(Peers.makeEnvelope(Peers.utf8("u:not an envelope"))));
  }

  @Test
  void thePublicSurfaceIsTheOperationsAndTheConstants() {
    TreeSet<String> methods =
        Arrays.stream(Quorvane.class.getDeclaredMethods())
            .filter(m -> Modifier.isPublic(m.getModifiers()))
            .map(Method::getName)
            .collect(Collectors.toCollection(TreeSet::new));
    assertEquals(
        new TreeSet<>(List.of("computeClientHash", "computeLoginBearerToken", "decodeSeed",
            "encodeSeed", "generateRandomAESKeyString", "generateSalt", "openLoginBearerToken",
            "otpDecode", "otpEncode")),
        methods);
    assertTrue(Modifier.isFinal(Quorvane.class.getModifiers()));
    TreeSet<String> fields =
        Arrays.stream(Quorvane.class.getDeclaredFields())
            .filter(f -> Modifier.isPublic(f.getModifiers()))
            .map(Field::getName)
            .collect(Collectors.toCollection(TreeSet::new));
    assertEquals(new TreeSet<>(List.of("QuorvaneVersionNumber", "QuorvaneVersionString")), fields);
  }
}
