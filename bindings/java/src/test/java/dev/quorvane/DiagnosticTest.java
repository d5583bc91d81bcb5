package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Base64;
import java.util.List;
import java.util.function.Supplier;
import org.junit.jupiter.api.Test;

/** The keyed seed operations' diagnostic line goes through System.out, never file descriptor 1. */
class DiagnosticTest {
  // An AES envelope of 17 bytes is no whole number of blocks: the cipher refuses it.
  static String refusedSeed() {
    return Peers.makeEnvelope(
        Base64.getEncoder().encodeToString(new byte[17]).getBytes(StandardCharsets.US_ASCII));
  }

  static String captured(Supplier<Object> call) {
    PrintStream out = System.out;
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    System.setOut(new PrintStream(bytes, true, StandardCharsets.UTF_8));
    try {
      call.get();
    } finally {
      System.setOut(out);
    }
    return bytes.toString(StandardCharsets.UTF_8);
  }

  @Test
  void theLineGoesThroughSystemOut() {
    String key = Peers.freshKey();
    String seed = refusedSeed();
    String line = captured(() -> assertReturnsFalse(seed, key));
    assertTrue(line.matches("Decryption failed with status: -?[0-9]+\n"), line);
    assertEquals(line, captured(() -> Quorvane.decodeSeed(seed, key.toCharArray())));
    // A call that fails before the cipher, or one that succeeds, prints nothing.
    assertEquals("", captured(() -> Quorvane.decodeSeed(seed, "not a key")));
    assertEquals("", captured(() ->
        Quorvane.decodeSeed(Quorvane.encodeSeed("a@b.c", "pw", key).orElseThrow(), key)));
  }

  private static boolean assertReturnsFalse(String seed, String key) {
    boolean opened = Quorvane.decodeSeed(seed, key);
    assertFalse(opened);
    return opened;
  }

  /** Run in a JVM of its own: System.out goes nowhere, so only descriptor 1 could show a line. */
  public static void main(String[] args) {
    System.setOut(new PrintStream(OutputStream.nullOutputStream()));
    System.err.print(Quorvane.decodeSeed(refusedSeed(), Peers.freshKey()));
  }

  @Test
  void nothingIsWrittenToFileDescriptor1() throws Exception {
    Path java = Path.of(System.getProperty("java.home"), "bin", "java");
    Process child = new ProcessBuilder(List.of(java.toString(), "-cp",
        System.getProperty("java.class.path"), DiagnosticTest.class.getName())).start();
    String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    String err = new String(child.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(0, child.waitFor(), err);
    assertEquals("false", err);
    assertEquals("", out);
  }
}
