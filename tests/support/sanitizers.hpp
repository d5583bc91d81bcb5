// Which sanitizer a test program is built under, as either compiler tells it (GCC by
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, Clang by __has_feature):
// QUORVANE_TEST_ASAN for AddressSanitizer, QUORVANE_TEST_TSAN for ThreadSanitizer, and
// QUORVANE_TEST_SANITIZER_ALLOCATOR when either is in, whose runtime then owns the allocation
// functions.
#ifndef QUORVANE_TESTS_SUPPORT_SANITIZERS_HPP
#define QUORVANE_TESTS_SUPPORT_SANITIZERS_HPP

#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define QUORVANE_TEST_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define QUORVANE_TEST_TSAN 1
#endif
#endif

#if defined(QUORVANE_TEST_ASAN) || defined(QUORVANE_TEST_TSAN)
#define QUORVANE_TEST_SANITIZER_ALLOCATOR 1
#endif

#endif  // QUORVANE_TESTS_SUPPORT_SANITIZERS_HPP
