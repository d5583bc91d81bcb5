// open_floor: the floor under `quorvane otp decode` in the command's timing script: standard
// input (a regular file) read in one read of its size, one otpDecode call, the text written in
// one write, and nothing else.
#include <sys/stat.h>
#include <unistd.h>
#include <quorvane/quorvane.hpp>

#include <string>

int main() {
  struct stat info {};
  if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return 2;
  std::string envelope(static_cast<std::size_t>(info.st_size), '\0');
  if (::read(STDIN_FILENO, envelope.data(), envelope.size()) !=
      static_cast<ssize_t>(envelope.size())) {
    return 2;
  }
  while (!envelope.empty() && envelope.back() == '\n') envelope.pop_back();
  std::optional<std::string> text = Quorvane::otpDecode(envelope);
  if (!text) return 1;
  text->push_back('\n');
  return ::write(STDOUT_FILENO, text->data(), text->size()) == static_cast<ssize_t>(text->size())
             ? 0
             : 1;
}
