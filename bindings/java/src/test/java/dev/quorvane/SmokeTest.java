package dev.quorvane;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

class SmokeTest {
  @Test
  void roundTrip() {
    assertEquals("hé\u0000🔑", Quorvane.otpDecode(Quorvane.otpEncode("hé\u0000🔑").orElseThrow()).orElseThrow());
  }
}
