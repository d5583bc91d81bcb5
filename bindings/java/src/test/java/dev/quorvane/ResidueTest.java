package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.security.SecureRandom;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.stream.Stream;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * No native copy of an argument or a result is left in memory after a call: the process's
 * writable memory is read through /proc/self/mem and searched for the forms that only a copy the
 * binding made can have. 90 accents keep a password's copies on the stack, 700 send them to the
 * heap, where a freed block keeps what it held until it is taken again.
 */
class ResidueTest {
  private static final Path MEM = Path.of("/proc/self/mem");
  private static final SecureRandom RANDOM = new SecureRandom();

  /** A password of `accents` times "é", a random tag and "€", made as a char[] alone. */
  private static char[] password(int accents, String tag) {
    char[] password = new char[accents + tag.length() + 1];
    Arrays.fill(password, 0, accents, '\u00e9');
    tag.getChars(0, tag.length(), password, accents);
    password[password.length - 1] = '\u20ac';
    return password;
  }

  private static String tag() {
    byte[] random = new byte[8];
    RANDOM.nextBytes(random);
    return HexFormat.of().formatHex(random);
  }

  private static byte[] utf16(String text) {
    byte[] bytes = new byte[2 * text.length()];
    for (int i = 0; i < text.length(); ++i) {
      bytes[2 * i] = (byte) text.charAt(i);
      bytes[2 * i + 1] = (byte) (text.charAt(i) >> 8);
    }
    return bytes;
  }

  private static final byte[] EURO_UTF8 = {(byte) 0xe2, (byte) 0x82, (byte) 0xac};
  private static final byte[] EURO_UTF16 = {(byte) 0xac, 0x20};

  private static long collections() {
    long count = 0;
    for (GarbageCollectorMXBean gc : ManagementFactory.getGarbageCollectorMXBeans()) {
      count += gc.getCollectionCount();
    }
    return count;
  }

  /**
   * How many places in the process's writable memory hold `head` followed at once by `tail`. The
   * two are looked for apart, in arrays of their own, so that nothing the scan holds but the
   * window it reads into has them together.
   */
  static int memoryHolding(byte[] head, byte[] tail) throws IOException {
    final int chunk = 1 << 20;
    ByteBuffer window = ByteBuffer.allocateDirect(chunk + head.length + tail.length);
    byte[] bytes = new byte[window.capacity()];
    int found = 0;
    try (FileChannel mem = FileChannel.open(MEM, StandardOpenOption.READ)) {
      for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
        String[] fields = line.split("\\s+");
        if (fields.length < 2 || !fields[1].startsWith("rw")) continue;
        if (fields.length > 5 && fields[5].equals("[vvar]")) continue;
        String[] bounds = fields[0].split("-");
        long low = Long.parseUnsignedLong(bounds[0], 16);
        long high = Long.parseUnsignedLong(bounds[1], 16);
        for (long start = low; start < high; start += chunk) {
          window.clear();
          window.limit((int) Math.min(window.capacity(), high - start));
          int got;
          try {
            got = mem.read(window, start);
          } catch (IOException unreadable) {
            break;
          }
          if (got <= 0) break;
          window.flip();
          window.get(bytes, 0, got);
          found += count(bytes, got, head, tail);
        }
      }
    }
    return found;
  }

  private static int count(byte[] bytes, int length, byte[] head, byte[] tail) {
    int found = 0;
    byte first = tail[0];
    for (int at = head.length; at + tail.length <= length; ++at) {
      if (bytes[at] != first) continue;
      if (Arrays.equals(bytes, at, at + tail.length, tail, 0, tail.length)
          && Arrays.equals(bytes, at - head.length, at, head, 0, head.length)) {
        ++found;
      }
    }
    return found;
  }

  /**
   * Runs `calls` on a thread of its own, which then waits, its stack as the calls left it, while
   * `check` scans the memory.
   */
  private static void onAStillThread(Runnable calls, Scan check) throws Exception {
    CountDownLatch called = new CountDownLatch(1);
    CountDownLatch checked = new CountDownLatch(1);
    AtomicReference<Throwable> failed = new AtomicReference<>();
    Thread thread = new Thread(() -> {
      try {
        calls.run();
      } catch (Throwable e) {
        failed.set(e);
      }
      called.countDown();
      try {
        checked.await();
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    });
    thread.start();
    try {
      called.await();
      if (failed.get() != null) throw new AssertionError("the calls failed", failed.get());
      check.run();
    } finally {
      checked.countDown();
      thread.join();
    }
  }

  interface Scan {
    void run() throws Exception;
  }

  /** A call that takes a password and a key as char[]s, which it must leave no copy of. */
  interface CharCall {
    void call(char[] password, char[] key);
  }

  private static String keyedSeed(String key) {
    try {
      return Peers.keyedSeed("a@b.c", "x", key);
    } catch (Exception e) {
      throw new AssertionError(e);
    }
  }

  static Stream<Arguments> charCalls() {
    Map<String, CharCall> calls = new LinkedHashMap<>();
    calls.put("computeClientHash", (p, k) ->
        assertTrue(Quorvane.computeClientHash("a@b.c", p, "salt").isPresent()));
    calls.put("otpEncode", (p, k) -> assertTrue(Quorvane.otpEncode(p).isPresent()));
    calls.put("encodeSeed", (p, k) -> assertTrue(Quorvane.encodeSeed("a@b.c", p).isPresent()));
    calls.put("keyed encodeSeed", (p, k) ->
        assertTrue(Quorvane.encodeSeed("a@b.c", p, k).isPresent()));
    calls.put("keyed decodeSeed", (p, k) ->
        assertTrue(Quorvane.decodeSeed(keyedSeed(new String(k)), k)));
    return calls.entrySet().stream().flatMap(call -> Stream.of(90, 700)
        .map(accents -> Arguments.of(call.getKey(), call.getValue(), accents)));
  }

  @ParameterizedTest(name = "{0}, {2} accents")
  @MethodSource("charCalls")
  void charArrayArgumentsLeaveNoCopyOnceWiped(String name, CharCall call, int accents)
      throws Exception {
    assumeTrue(Files.isReadable(MEM), "no /proc/self/mem");
    // The caller's char[]s are wiped after the call; the JVM holds the password nowhere else (the
    // key String holds one byte a character). A collection in between may leave a moved copy of
    // an array behind, so that try is run again.
    for (int attempt = 0; ; ++attempt) {
      String tag = tag();
      String keyText = Peers.freshKey();
      long before = collections();
      boolean last = attempt == 3;
      boolean[] scanned = {false};
      onAStillThread(() -> {
        char[] password = password(accents, tag);
        char[] key = keyText.toCharArray();
        call.call(password, key);
        Arrays.fill(password, '\0');
        Arrays.fill(key, '\0');
      }, () -> {
        if (collections() != before && !last) return;
        scanned[0] = true;
        assertEquals(0, memoryHolding(tag.getBytes(), EURO_UTF8), "a UTF-8 copy of the password");
        assertEquals(0, memoryHolding(utf16(tag), EURO_UTF16), "a UTF-16 copy of the password");
        byte[] keyHead = utf16(keyText.substring(0, 40));
        byte[] keyTail = utf16(keyText.substring(40));
        assertEquals(0, memoryHolding(keyHead, keyTail), "a UTF-16 copy of the key");
      });
      if (scanned[0]) return;
    }
  }

  static Stream<Arguments> stringCalls() {
    Map<String, Consumer<String>> calls = new LinkedHashMap<>();
    calls.put("otpEncode, otpDecode", p ->
        assertEquals(p, Quorvane.otpDecode(Quorvane.otpEncode(p).orElseThrow()).orElseThrow()));
    calls.put("decodeSeed", p ->
        assertEquals(p, Quorvane.decodeSeed(Quorvane.otpEncode("a:" + p + ":b").orElseThrow())
            .orElseThrow()));
    calls.put("computeClientHash", p ->
        assertTrue(Quorvane.computeClientHash("a@b.c", p, "salt").isPresent()));
    calls.put("keyed seed", p -> {
      String key = Peers.freshKey();
      assertTrue(Quorvane.decodeSeed(Quorvane.encodeSeed("a@b.c", p, key).orElseThrow(), key));
    });
    calls.put("token", p -> assertTrue(Quorvane.openLoginBearerToken(
        Quorvane.computeLoginBearerToken(p, "hash").orElseThrow()).isPresent()));
    return calls.entrySet().stream().flatMap(call -> Stream.of(90, 700)
        .map(accents -> Arguments.of(call.getKey(), call.getValue(), accents)));
  }

  @ParameterizedTest(name = "{0}, {2} accents")
  @MethodSource("stringCalls")
  void stringArgumentsAndResultsLeaveNoUtf8Copy(String name, Consumer<String> call, int accents)
      throws Exception {
    assumeTrue(Files.isReadable(MEM), "no /proc/self/mem");
    // A String with a euro sign holds its characters in UTF-16, never in UTF-8: a UTF-8 form is a
    // copy of the binding's, of an argument or of an opened text's result.
    // A result's array moved by a collection before it was wiped would leave a copy: that try is
    // run again.
    for (int attempt = 0; ; ++attempt) {
      String tag = tag();
      long before = collections();
      boolean last = attempt == 3;
      boolean[] scanned = {false};
      onAStillThread(() -> call.accept(new String(password(accents, tag))), () -> {
        if (collections() != before && !last) return;
        scanned[0] = true;
        assertEquals(0, memoryHolding(tag.getBytes(), EURO_UTF8));
      });
      if (scanned[0]) return;
    }
  }
}
