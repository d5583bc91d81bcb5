package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.google.gson.Gson;
import com.google.gson.GsonBuilder;
import com.google.gson.JsonObject;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Texts cross between this package and the other routes. QUORVANE_PEER_TEXTS names JSON files of
 * texts that the Python and Node.js packages made (their make_texts scripts), joined by ':';
 * QUORVANE_JAVA_TEXTS names the file this package's texts are written to, for them to open
 * (src/test/peers); QUORVANE_COMMAND names the quorvane command, run both ways here.
 */
class CrossRouteTest {
  // The accounts of the other packages' makers.
  private static final String[][] ACCOUNTS = {
    {"ada@example.com", "hunter2", "42"},
    {"  Ada.Lovelace@Example.COM\u3000", "pässwörd \ud83d\udd11", "user-\u00e9"},
    {"\u0130STANBUL@example.com", "nul\u0000inside", ""},
  };

  @Test
  void textsMadeByThePeersOpenHere() throws Exception {
    String files = System.getenv("QUORVANE_PEER_TEXTS");
    assumeTrue(files != null && !files.isEmpty(), "QUORVANE_PEER_TEXTS names no files");
    for (String file : files.split(File.pathSeparator)) {
      JsonObject made = new Gson().fromJson(Files.readString(Path.of(file)), JsonObject.class);
      assertTrue(made.getAsJsonArray("accounts").size() > 0, file);
      for (var element : made.getAsJsonArray("accounts")) {
        JsonObject c = element.getAsJsonObject();
        String email = c.get("email").getAsString();
        String password = c.get("password").getAsString();
        String salt = c.get("salt").getAsString();
        String key = c.get("key").getAsString();
        String hash = c.get("client_hash").getAsString();
        String from = made.get("maker").getAsString() + ": " + email;
        assertEquals(hash, Quorvane.computeClientHash(email, password, salt).orElseThrow(), from);
        assertEquals(password, Quorvane.otpDecode(c.get("envelope").getAsString()).orElseThrow(), from);
        assertEquals(Peers.seedDigest(email, password),
            Quorvane.decodeSeed(c.get("plain_seed").getAsString()).orElseThrow(), from);
        assertTrue(Quorvane.decodeSeed(c.get("keyed_seed").getAsString(), key.toCharArray()), from);
        assertFalse(Quorvane.decodeSeed(c.get("keyed_seed").getAsString(), Peers.freshKey()), from);
        assertEquals(new Quorvane.LoginBearerToken(c.get("user_id").getAsString(), hash),
            Quorvane.openLoginBearerToken(c.get("token").getAsString()).orElseThrow(), from);
      }
    }
  }

  @Test
  void textsMadeHereAreWrittenForThePeers() throws Exception {
    String file = System.getenv("QUORVANE_JAVA_TEXTS");
    assumeTrue(file != null && !file.isEmpty(), "QUORVANE_JAVA_TEXTS names no file");
    List<Map<String, String>> accounts = new ArrayList<>();
    for (String[] account : ACCOUNTS) {
      String email = account[0];
      String password = account[1];
      String salt = Quorvane.generateSalt().orElseThrow();
      String key = Peers.freshKey();
      String hash = Quorvane.computeClientHash(email, password.toCharArray(), salt).orElseThrow();
      Map<String, String> made = new LinkedHashMap<>();
      made.put("email", email);
      made.put("password", password);
      made.put("user_id", account[2]);
      made.put("salt", salt);
      made.put("key", key);
      made.put("client_hash", hash);
      made.put("envelope", Quorvane.otpEncode(password.toCharArray()).orElseThrow());
      made.put("plain_seed", Quorvane.encodeSeed(email, password).orElseThrow());
      made.put("keyed_seed",
          Quorvane.encodeSeed(email, password.toCharArray(), key.toCharArray()).orElseThrow());
      made.put("token", Quorvane.computeLoginBearerToken(account[2], hash).orElseThrow());
      accounts.add(made);
    }
    Map<String, Object> texts = new LinkedHashMap<>();
    texts.put("maker", "java");
    texts.put("accounts", accounts);
    Files.writeString(Path.of(file), new GsonBuilder().setPrettyPrinting().create().toJson(texts));
  }

  /** Runs the command with `input` on standard input; its standard output, or a failure. */
  private static String run(String input, int status, String... arguments) throws Exception {
    List<String> command = new ArrayList<>();
    command.add(System.getenv("QUORVANE_COMMAND"));
    command.addAll(List.of(arguments));
    Process process = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
    process.getOutputStream().write(input.getBytes(StandardCharsets.UTF_8));
    process.getOutputStream().close();
    String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(status, process.waitFor(), String.join(" ", command));
    return out;
  }

  private static Path keyFile(Path dir, String key) throws IOException {
    Path file = dir.resolve("key.txt");
    Files.writeString(file, key + "\n");
    Files.setPosixFilePermissions(file, PosixFilePermissions.fromString("rw-------"));
    return file;
  }

  @Test
  void textsCrossWithTheCommand(@TempDir Path dir) throws Exception {
    String command = System.getenv("QUORVANE_COMMAND");
    assumeTrue(command != null && !command.isEmpty(), "QUORVANE_COMMAND names no command");
    for (String[] account : ACCOUNTS) {
      String email = account[0];
      String password = account[1];
      String userId = account[2];
      if (password.contains("\u0000")) continue; // a line of standard input holds no NUL
      String key = Peers.freshKey();
      String keyPath = keyFile(dir, key).toString();
      String salt = Quorvane.generateSalt().orElseThrow();
      String hash = Quorvane.computeClientHash(email, password, salt).orElseThrow();
      // The command's texts open here.
      assertEquals(hash + "\n", run(password + "\n", 0, "client-hash", "--email", email, "--salt", salt));
      String envelope = run(password, 0, "-n", "otp", "encode");
      assertEquals(password, Quorvane.otpDecode(envelope).orElseThrow());
      String seed = run(password + "\n", 0, "-n", "seed", "encode", "--email", email, "--key-file", keyPath);
      assertTrue(Quorvane.decodeSeed(seed, key));
      String plain = run(password + "\n", 0, "-n", "seed", "encode", "--email", email);
      assertEquals(Peers.seedDigest(email, password), Quorvane.decodeSeed(plain).orElseThrow());
      String token = run(hash + "\n", 0, "-n", "token", "make", "--user-id", userId);
      assertEquals(new Quorvane.LoginBearerToken(userId, hash),
          Quorvane.openLoginBearerToken(token).orElseThrow());
      // Those made here open with the command.
      assertEquals(password, run(Quorvane.otpEncode(password).orElseThrow(), 0, "-n", "otp", "decode"));
      run(Quorvane.encodeSeed(email, password.toCharArray(), key.toCharArray()).orElseThrow(), 0,
          "seed", "verify", "--quiet", "--key-file", keyPath);
      run(Quorvane.encodeSeed(email, password, Peers.freshKey()).orElseThrow(), 1,
          "seed", "verify", "--quiet", "--key-file", keyPath);
      assertEquals(Peers.seedDigest(email, password),
          run(Quorvane.encodeSeed(email, password).orElseThrow(), 0, "-n", "seed", "decode"));
      JsonObject opened = new Gson().fromJson(
          run(Quorvane.computeLoginBearerToken(userId, hash).orElseThrow(), 0,
              "token", "open", "--reveal", "--json"), JsonObject.class);
      assertEquals(userId, opened.get("user_id").getAsString());
      assertEquals(hash, opened.get("client_hash").getAsString());
    }
  }
}
