package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.google.gson.Gson;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.Set;
import java.util.TreeMap;
import java.util.stream.Stream;
import org.junit.jupiter.api.DynamicTest;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestFactory;

/**
 * The one table of cases of every route (tests/conformance/cases.json, its format in the README
 * beside it), run through this package: every row with String arguments, and again with each
 * password and key as a char[] where an overload takes one. Rows that Java cannot express are
 * marked under routes.java in the table and counted here.
 */
class ConformanceTest {
  private static final JsonObject TABLE = load();

  private static JsonObject load() {
    Path file = Path.of(System.getProperty("quorvane.repository", "../.."),
        "tests", "conformance", "cases.json");
    try {
      return new Gson().fromJson(Files.readString(file), JsonObject.class);
    } catch (IOException e) {
      throw new AssertionError("the table of cases is not at " + file, e);
    }
  }

  /** A text value of the table as a Java String (lone surrogates and all); null for null. */
  static String text(JsonElement value) {
    if (value.isJsonNull()) return null;
    if (value.isJsonPrimitive()) return value.getAsString();
    JsonObject object = value.getAsJsonObject();
    if (object.has("concat")) {
      StringBuilder out = new StringBuilder();
      for (JsonElement part : object.getAsJsonArray("concat")) out.append(text(part));
      return out.toString();
    }
    if (object.has("repeat")) return text(object.get("repeat")).repeat(object.get("count").getAsInt());
    if (object.has("utf16")) {
      StringBuilder out = new StringBuilder();
      for (JsonElement unit : object.getAsJsonArray("utf16")) out.append((char) unit.getAsInt());
      return out.toString();
    }
    throw new AssertionError("not a text value Java can express: " + value);
  }

  /** What a row needs of a route (the README's features). */
  static Set<String> features(JsonObject row) {
    Set<String> found = new HashSet<>();
    JsonArray forms = TABLE.getAsJsonObject("operations")
        .getAsJsonObject(row.get("op").getAsString()).getAsJsonArray("forms");
    int count = row.getAsJsonArray("args").size();
    boolean fits = false;
    for (JsonElement form : forms) fits |= form.getAsJsonArray().size() == count;
    if (!fits) found.add("arity");
    for (JsonElement arg : row.getAsJsonArray("args")) scan(arg, found);
    return found;
  }

  private static void scan(JsonElement value, Set<String> found) {
    if (value.isJsonNull()) {
      found.add("null");
    } else if (value.isJsonArray()) {
      found.add("wrong type");
    } else if (value.isJsonPrimitive()) {
      if (!value.getAsJsonPrimitive().isString()) found.add("wrong type");
      else if (value.getAsString().indexOf('\0') >= 0) found.add("nul");
    } else {
      JsonObject object = value.getAsJsonObject();
      if (object.has("undefined")) found.add("undefined");
      if (object.has("bytes") || object.has("hex")) found.add("bytes");
      if (object.has("utf16")) found.add("lone surrogate");
      if (object.has("concat")) {
        for (JsonElement part : object.getAsJsonArray("concat")) scan(part, found);
      }
      if (object.has("repeat")) scan(object.get("repeat"), found);
      if (object.has("bytes")) scan(object.get("bytes"), found);
    }
  }

  /** Why Java cannot express a row, or empty. */
  static Optional<String> unexpressed(JsonObject row) {
    Set<String> needs = features(row);
    for (JsonElement element : TABLE.getAsJsonObject("routes").getAsJsonArray("java")) {
      JsonObject mark = element.getAsJsonObject();
      if (mark.has("id") && mark.get("id").getAsString().equals(row.get("id").getAsString())
          || mark.has("feature") && needs.contains(mark.get("feature").getAsString())) {
        return Optional.of(mark.get("reason").getAsString());
      }
    }
    return Optional.empty();
  }

  private static char[] chars(String text) {
    return text == null ? null : text.toCharArray();
  }

  /** Calls the row's operation; with `secretsAsChars`, passwords and keys go in as char[]s. */
  static Object call(String op, List<String> a, boolean secretsAsChars) {
    boolean c = secretsAsChars;
    switch (op) {
      case "generateRandomAESKeyString":
        return Quorvane.generateRandomAESKeyString();
      case "generateSalt":
        return Quorvane.generateSalt();
      case "computeClientHash":
        return c ? Quorvane.computeClientHash(a.get(0), chars(a.get(1)), a.get(2))
            : Quorvane.computeClientHash(a.get(0), a.get(1), a.get(2));
      case "otpEncode":
        return c ? Quorvane.otpEncode(chars(a.get(0))) : Quorvane.otpEncode(a.get(0));
      case "otpDecode":
        return Quorvane.otpDecode(a.get(0));
      case "encodeSeed":
        if (a.size() == 2) {
          return c ? Quorvane.encodeSeed(a.get(0), chars(a.get(1)))
              : Quorvane.encodeSeed(a.get(0), a.get(1));
        }
        return c ? Quorvane.encodeSeed(a.get(0), chars(a.get(1)), chars(a.get(2)))
            : Quorvane.encodeSeed(a.get(0), a.get(1), a.get(2));
      case "decodeSeed":
        if (a.size() == 1) return Quorvane.decodeSeed(a.get(0));
        return c ? Quorvane.decodeSeed(a.get(0), chars(a.get(1)))
            : Quorvane.decodeSeed(a.get(0), a.get(1));
      case "computeLoginBearerToken":
        return Quorvane.computeLoginBearerToken(a.get(0), a.get(1));
      case "openLoginBearerToken":
        return Quorvane.openLoginBearerToken(a.get(0));
      default:
        throw new AssertionError("no such operation: " + op);
    }
  }

  /** Strict Base64's bytes, or null when the text is not strict canonical Base64. */
  static byte[] base64(String text) {
    if (!text.matches("([A-Za-z0-9+/]{4})*([A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?")) return null;
    byte[] bytes = Base64.getDecoder().decode(text);
    // Canonical: the unused bits are zero, so encoding again gives the same text.
    return Base64.getEncoder().encodeToString(bytes).equals(text) ? bytes : null;
  }

  static void checkProperties(JsonObject row, List<String> args, boolean c, String result) {
    JsonObject p = row.getAsJsonObject("expect").getAsJsonObject("properties");
    if (p.has("length")) assertEquals(p.get("length").getAsInt(), result.length());
    if (p.has("alphabet")) {
      if (p.get("alphabet").getAsString().equals("hex")) {
        assertTrue(result.matches("[0-9a-f]*"), result);
      } else {
        assertTrue(base64(result) != null, "not strict Base64: " + result);
      }
    }
    if (p.has("decodedBytes")) assertEquals(p.get("decodedBytes").getAsInt(), base64(result).length);
    if (p.has("opensTo")) assertEquals(Optional.of(text(p.get("opensTo"))), Quorvane.otpDecode(result));
    if (p.has("seedField")) {
      assertEquals(Optional.of(text(p.get("seedField"))), Quorvane.decodeSeed(result));
    }
    if (p.has("verifiesUnder")) assertTrue(Quorvane.decodeSeed(result, text(p.get("verifiesUnder"))));
    if (p.has("failsUnder")) assertFalse(Quorvane.decodeSeed(result, text(p.get("failsUnder"))));
    if (p.has("tokenOpensTo")) {
      Optional<Quorvane.LoginBearerToken> opened = Quorvane.openLoginBearerToken(result);
      if (p.get("tokenOpensTo").isJsonNull()) {
        assertEquals(Optional.empty(), opened);
      } else {
        JsonObject token = p.getAsJsonObject("tokenOpensTo");
        assertEquals(Optional.of(new Quorvane.LoginBearerToken(
            text(token.get("userId")), text(token.get("clientHash")))), opened);
      }
    }
    if (p.has("varies") && p.get("varies").getAsBoolean()) {
      assertNotEquals(Optional.of(result), call(row.get("op").getAsString(), args, c),
          "two calls gave one result");
    }
    if (p.has("padVaries") && p.get("padVaries").getAsBoolean()) {
      byte[] decoded = base64(result);
      int half = decoded.length / 2;
      for (int at = 0; at < half; at += 4096) {
        boolean zero = true;
        for (int i = at; i < Math.min(half, at + 4096); ++i) zero &= decoded[i] == 0;
        assertFalse(zero, "a zero pad at " + at);
      }
    }
  }

  static void runRow(JsonObject row, boolean c) {
    List<String> args = new ArrayList<>();
    for (JsonElement arg : row.getAsJsonArray("args")) args.add(text(arg));
    String op = row.get("op").getAsString();
    JsonObject expect = row.getAsJsonObject("expect");
    PrintStream out = System.out;
    ByteArrayOutputStream printed = new ByteArrayOutputStream();
    Object outcome = null;
    RuntimeException thrown = null;
    System.setOut(new PrintStream(printed, true, StandardCharsets.UTF_8));
    try {
      outcome = call(op, args, c);
    } catch (NullPointerException | IllegalArgumentException e) {
      thrown = e;
    } finally {
      System.setOut(out);
    }
    String expected = row.has("stdout") ? row.get("stdout").getAsString() : "";
    assertEquals(expected, printed.toString(StandardCharsets.UTF_8), "standard output");
    if (expect.has("error")) {
      assertTrue(thrown != null, "no exception, but " + outcome);
      return;
    }
    if (thrown != null) throw thrown;
    if (expect.has("bool")) {
      assertEquals(expect.get("bool").getAsBoolean(), outcome);
    } else if (expect.has("token")) {
      JsonObject token = expect.getAsJsonObject("token");
      assertEquals(Optional.of(new Quorvane.LoginBearerToken(
          text(token.get("userId")), text(token.get("clientHash")))), outcome);
    } else if (expect.has("absent")) {
      assertEquals(Optional.empty(), outcome);
    } else if (expect.has("text")) {
      assertEquals(Optional.of(text(expect.get("text"))), outcome);
    } else if (expect.has("properties")) {
      assertTrue(outcome instanceof Optional && ((Optional<?>) outcome).isPresent(), "absent");
      checkProperties(row, args, c, (String) ((Optional<?>) outcome).get());
    } else {
      fail("no expectation this route knows: " + expect);
    }
  }

  @TestFactory
  Stream<DynamicTest> everyRowGivesWhatTheTableSays() {
    List<DynamicTest> tests = new ArrayList<>();
    Map<String, Integer> skipped = new TreeMap<>();
    for (JsonElement element : TABLE.getAsJsonArray("cases")) {
      JsonObject row = element.getAsJsonObject();
      Optional<String> reason = unexpressed(row);
      if (reason.isPresent()) {
        skipped.merge(reason.get(), 1, Integer::sum);
        continue;
      }
      String id = row.get("id").getAsString();
      tests.add(DynamicTest.dynamicTest(id, () -> runRow(row, false)));
      if (takesChars(row)) tests.add(DynamicTest.dynamicTest(id + " [char[]]", () -> runRow(row, true)));
    }
    skipped.forEach((why, count) ->
        System.out.println(count + " row(s) not expressible in Java: " + why));
    return tests.stream();
  }

  /** Whether an overload takes one of the row's arguments as a char[]. */
  private static boolean takesChars(JsonObject row) {
    String op = row.get("op").getAsString();
    int count = row.getAsJsonArray("args").size();
    return op.equals("computeClientHash") || op.equals("otpEncode") || op.equals("encodeSeed")
        || op.equals("decodeSeed") && count == 2;
  }

  @Test
  void everyOperationHasRowsThatRunHere() {
    Set<String> run = new HashSet<>();
    for (JsonElement element : TABLE.getAsJsonArray("cases")) {
      JsonObject row = element.getAsJsonObject();
      if (unexpressed(row).isEmpty()) run.add(row.get("op").getAsString());
    }
    assertEquals(TABLE.getAsJsonObject("operations").keySet(), run);
  }
}
