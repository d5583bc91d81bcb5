package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.IntStream;
import org.junit.jupiter.api.Test;

/** Any thread may call; results are ordinary Strings that outlive collections. */
class ThreadsTest {
  @Test
  void aParallelStreamOfKeyedCallsAgreesWithOneThread() throws Exception {
    String key = Peers.freshKey();
    List<String> emails =
        IntStream.range(0, 2000).mapToObj(i -> "user" + i + "@example.com").collect(Collectors.toList());
    List<String> salts = emails.stream().map(e -> "salt-" + e.length()).collect(Collectors.toList());
    List<String> one = new ArrayList<>();
    for (int i = 0; i < emails.size(); ++i) {
      one.add(Quorvane.computeClientHash(emails.get(i), "pw" + i, salts.get(i)).orElseThrow());
    }
    List<String> parallel =
        IntStream.range(0, emails.size())
            .parallel()
            .mapToObj(i -> {
              String seed = Quorvane.encodeSeed(emails.get(i), ("pw" + i).toCharArray(), key.toCharArray())
                  .orElseThrow();
              assertTrue(Quorvane.decodeSeed(seed, key));
              assertEquals("pw" + i + ":" + key,
                  Quorvane.otpDecode(Quorvane.otpEncode("pw" + i + ":" + key).orElseThrow()).orElseThrow());
              return Quorvane.computeClientHash(emails.get(i), ("pw" + i).toCharArray(), salts.get(i))
                  .orElseThrow();
            })
            .collect(Collectors.toList());
    assertEquals(one, parallel);
    assertEquals(Peers.clientHash(emails.get(7), "pw7", salts.get(7)), parallel.get(7));
  }

  @Test
  void resultsSurviveGarbageCollection() throws Exception {
    String key = Peers.freshKey();
    List<String> seeds = new ArrayList<>();
    List<String> envelopes = new ArrayList<>();
    for (int i = 0; i < 500; ++i) {
      seeds.add(Quorvane.encodeSeed("a@b.c", "pw" + i, key).orElseThrow());
      envelopes.add(Quorvane.otpEncode("é€ text " + i).orElseThrow());
    }
    // Collect until a dropped result of the same kind is gone, and so the heap has been moved.
    WeakReference<String> dropped = new WeakReference<>(Quorvane.otpEncode("dropped").orElseThrow());
    for (int round = 0; round < 50 && dropped.get() != null; ++round) {
      System.gc();
      byte[][] churn = new byte[64][];
      for (int i = 0; i < churn.length; ++i) churn[i] = new byte[64 * 1024];
    }
    for (int i = 0; i < 500; ++i) {
      assertTrue(Quorvane.decodeSeed(seeds.get(i), key));
      assertEquals("é€ text " + i, Quorvane.otpDecode(envelopes.get(i)).orElseThrow());
    }
  }
}
