// What a command prints: one value alone, or labelled fields, as text or as JSON.
#ifndef QUORVANE_TOOLS_REPORT_HPP
#define QUORVANE_TOOLS_REPORT_HPP

#include <nlohmann/json.hpp>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::tool {

class Report {
 public:
  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  Report(Report&&) = default;
  Report& operator=(Report&&) = default;
  ~Report();

  // value makes the report a single value: text output is the value alone on one line.
  void value(std::string_view key, std::string_view text);
  // secretValue is value for a secret whose display is the command's job; wiped afterwards.
  void secretValue(std::string_view key, std::string_view text);

  void field(std::string_view key, std::string_view label, std::string_view text);
  void field(std::string_view key, std::string_view label, bool yes);
  void field(std::string_view key, std::string_view label, std::size_t number,
             std::string_view unit);
  // revealed shows a secret in full (e.g. `token open --reveal`); wiped afterwards.
  void revealed(std::string_view key, std::string_view label, std::string_view secret);
  // masked shows a secret as its first characters and its length: JSON gets `key_first8` and
  // `key_length`, never `key`.
  void masked(std::string_view key, std::string_view label, std::string_view secret);
  // section nests another report under a heading.
  void section(std::string_view key, std::string_view title, Report&& inner);

  void print(std::ostream& out, bool json) const;
  const nlohmann::ordered_json& json() const noexcept { return json_; }

 private:
  struct Line {
    std::string label;
    std::string text;
    int section;  // index into sections_, or -1 for a plain field
  };
  void print(std::ostream& out, int depth) const;

  nlohmann::ordered_json json_ = nlohmann::ordered_json::object();
  std::vector<Line> lines_;
  std::vector<Report> sections_;
  std::vector<std::string> secretKeys_;
  bool single_ = false;
};

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_REPORT_HPP
