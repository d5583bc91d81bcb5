// A host that uses OpenSSL itself and links the library, statically or shared: its own OpenSSL
// set-up must stay as it made it. The library's load-time initialiser has run before main.
//   own-config FILE   the host loads FILE the documented way, under its own application name:
//                     its TLS policy (TLS 1.3 at the least) and its legacy provider hold
//   no-config FILE    the host asks for no configuration while OPENSSL_CONF names FILE (set
//                     by the test, so from the process's start): none is loaded
//   error-queue       whatever OPENSSL_CONF names, the library's calls leave this thread's
//                     OpenSSL error queue as they found it: empty at main, the host's own
//                     error alone after the calls
// Each mode makes all ten calls between two looks at what it checks, and exits 0 when every
// look and call was as expected.
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "all_ten.hpp"

namespace {

bool failed = false;

void expect(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  failed = true;
}

// minimumProtocol is the least TLS version of a new TLS context: what the host's policy sets.
long minimumProtocol() {
  SSL_CTX* const ctx = SSL_CTX_new(TLS_method());
  if (ctx == nullptr) return -1;
  const long version = SSL_CTX_get_min_proto_version(ctx);
  SSL_CTX_free(ctx);
  return version;
}

// errorsOnQueue takes everything off this thread's error queue and describes it.
std::string errorsOnQueue() {
  std::string all;
  char text[256];
  while (const unsigned long e = ERR_get_error()) {
    ERR_error_string_n(e, text, sizeof text);
    all += std::string(text) + "; ";
  }
  return all;
}

void runAllTen(const char* when) {
  const auto results = quorvane::host::runAllTen(true);
  expect(results.failures.empty(), std::string(when) + ": " + results.failures);
}

// policyHolds checks the policy of host_policy.cnf, or its absence.
void policyHolds(bool loaded, const char* when) {
  const long expected = loaded ? TLS1_3_VERSION : 0;
  const long got = minimumProtocol();
  expect(got == expected, std::string(when) + ": minimum TLS version " + std::to_string(got) +
                              ", expected " + std::to_string(expected));
  const bool legacy = OSSL_PROVIDER_available(nullptr, "legacy") == 1;
  expect(legacy == loaded,
         std::string(when) + ": the legacy provider is " + (legacy ? "" : "not ") + "available");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "own-config" && argc > 2) {
    OPENSSL_INIT_SETTINGS* const settings = OPENSSL_INIT_new();
    if (settings == nullptr || OPENSSL_INIT_set_config_filename(settings, argv[2]) != 1 ||
        OPENSSL_INIT_set_config_appname(settings, "quorvane_host") != 1) {
      return 2;
    }
    expect(OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, settings) == 1, "OPENSSL_init_ssl failed");
    OPENSSL_INIT_free(settings);
    policyHolds(true, "after the host's set-up");
    runAllTen("all ten");
    policyHolds(true, "after the library's calls");
  } else if (mode == "no-config" && argc > 2) {
    // OPENSSL_CONF names FILE (as the test sets it), which the host does not want.
    const char* const named = std::getenv("OPENSSL_CONF");
    if (named == nullptr || std::strcmp(named, argv[2]) != 0) return 2;
    expect(OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1,
           "OPENSSL_init_crypto failed");
    policyHolds(false, "after the host's set-up");
    runAllTen("all ten");
    policyHolds(false, "after the library's calls");
  } else if (mode == "error-queue") {
    const bool emptyAtMain = ERR_peek_error() == 0;
    expect(emptyAtMain, "on the queue at main: " + errorsOnQueue());
    // The host's own error, which the calls must leave where it is.
    ERR_raise_data(ERR_LIB_USER, 42, "the host's own");
    runAllTen("all ten");
    const unsigned long first = ERR_get_error();
    expect(ERR_GET_LIB(first) == ERR_LIB_USER && ERR_GET_REASON(first) == 42,
           "the host's error is gone from the queue");
    const bool emptyAfter = ERR_peek_error() == 0;
    expect(emptyAfter, "left on the queue by the calls: " + errorsOnQueue());
  } else {
    std::fprintf(stderr, "usage: %s own-config FILE | no-config FILE | error-queue\n", argv[0]);
    return 2;
  }
  return failed ? 1 : 0;
}
