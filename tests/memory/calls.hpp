// Every operation once, through the C++ facade and through the C interface (both its forms), on
// inputs long enough that every text in transit reaches the heap. Each call returns its result
// (the Boolean's true as "true", false as absent); a C result is copied out and released inside
// the call, as its caller would.
#ifndef QUORVANE_TESTS_MEMORY_CALLS_HPP
#define QUORVANE_TESTS_MEMORY_CALLS_HPP

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

using Result = std::optional<std::string>;

struct Call {
  std::string name;
  std::function<Result()> run;
};

// everyCall returns the calls, each of which gives a result; the texts they open are made once,
// up front.
std::vector<Call> everyCall();

// everyUndeliveredCall returns calls that cannot deliver their result, each of which gives
// absent: a long envelope refused at its end, opened through either interface, and the C
// interface's text calls, once with `out` NULL and once with the allocation of the result's
// block failing, and their `_to` forms once with no storage and once with storage that refuses.
std::vector<Call> everyUndeliveredCall();

// everyRefusedCall returns calls refused after they wrote their result in place, each of which
// gives absent: a long envelope, opened straight into the result through both interfaces (and
// into the caller's own room), whose text turns out not to be UTF-8.
std::vector<Call> everyRefusedCall();

}  // namespace quorvane::test

#endif  // QUORVANE_TESTS_MEMORY_CALLS_HPP
