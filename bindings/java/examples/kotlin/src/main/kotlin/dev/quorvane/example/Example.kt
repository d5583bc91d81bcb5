// The Java package from Kotlin: every text result is a java.util.Optional, which Kotlin's
// nullable style reads with .orElse(null); passwords and keys go in as CharArray where the
// caller wipes them after.
package dev.quorvane.example

import dev.quorvane.Quorvane
import kotlin.system.exitProcess

fun main() {
    val key: String = Quorvane.generateRandomAESKeyString().orElse(null) ?: error("no random bytes")
    val salt: String = Quorvane.generateSalt().orElse(null) ?: error("no random bytes")
    val password = "hunter2 \uD83D\uDD11".toCharArray()
    try {
        val hash: String? = Quorvane.computeClientHash("  Ada@Example.com ", password, salt).orElse(null)
        val seed: String? = Quorvane.encodeSeed("ada@example.com", password, key.toCharArray()).orElse(null)
        val verifies = seed?.let { Quorvane.decodeSeed(it, key) } ?: false
        val token = hash?.let { Quorvane.computeLoginBearerToken("42", it).orElse(null) }
        val opened = token?.let { Quorvane.openLoginBearerToken(it).orElse(null) }
        // A lone surrogate has no UTF-8 form: no envelope.
        val none: String? = Quorvane.otpEncode("\uD800").orElse(null)
        println("client hash ${hash?.take(8)}..., keyed seed verifies: $verifies, " +
            "token opens to user ${opened?.userId}, lone surrogate: $none")
        if (hash?.length != 64 || !verifies || opened?.clientHash != hash || none != null) exitProcess(1)
    } finally {
        password.fill('\u0000')
    }
}
