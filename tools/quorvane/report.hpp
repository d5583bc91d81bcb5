// What a command prints: one list of typed fields, rendered at print time either as labelled
// lines for a person (terminal-safe, secrets masked) or as JSON (the exact texts).
#ifndef QUORVANE_TOOLS_REPORT_HPP
#define QUORVANE_TOOLS_REPORT_HPP

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "secret_io.hpp"

namespace quorvane::tool {

class Report {
 public:
  Report() = default;
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  Report(Report&&) = default;
  Report& operator=(Report&&) = default;
  ~Report();

  // value makes the report a single value: the text output is the value alone on one line.
  void value(std::string_view key, std::string_view text);
  // value makes the report a single value that it takes over, without a copy.
  void value(std::string_view key, Secret&& text);

  // field adds a labelled text.
  void field(std::string_view key, std::string_view label, std::string_view text);
  // field adds a labelled text; without this, a literal would choose the yes-or-no form.
  void field(std::string_view key, std::string_view label, const char* text) {
    field(key, label, std::string_view(text));
  }
  // field adds a labelled yes or no (JSON true or false).
  void field(std::string_view key, std::string_view label, bool yes);
  // count adds a labelled number of things, shown as e.g. "1 character" (JSON the number);
  // `note` follows it in the text output only.
  void count(std::string_view key, std::string_view label, std::size_t number,
             std::string_view thing, std::string_view note = {});
  // revealed shows a secret in full (e.g. `token open --reveal`): JSON gets `key` and
  // `key_length`.
  void revealed(std::string_view key, std::string_view label, std::string_view secret);
  // masked shows a secret as its first characters and its length: JSON gets `key_first8` and
  // `key_length`, never `key`.
  void masked(std::string_view key, std::string_view label, std::string_view secret);
  // section nests another report under a heading (JSON: an object).
  void section(std::string_view key, std::string_view title, Report&& inner);
  // list nests several reports under one key (JSON: an array), each headed by `title` and its
  // number.
  void list(std::string_view key, std::string_view title, std::vector<Report>&& items);

  // render returns the JSON output with `json`, else the text output; a single value is
  // escaped like every field only when it goes to a terminal (`terminal`), since a script
  // that reads it needs the exact text.
  [[nodiscard]] Secret render(bool json, bool terminal) const;
  // plainValue is the single value as the text output shows it when no escaping is needed
  // (`terminal` false): the value and then a line feed, written without a copy; absent for
  // any other report.
  [[nodiscard]] std::optional<std::string_view> plainValue(bool json, bool terminal) const;
  // text returns the text of the field `key` when it is one; empty otherwise.
  [[nodiscard]] std::string_view text(std::string_view key) const;
  // yes returns the yes or no of the field `key`; false when there is none.
  [[nodiscard]] bool yes(std::string_view key) const;

 private:
  enum class Type { Value, Text, Yes, Count, Revealed, Masked, Section, List };
  struct Field {
    Type type;
    std::string key;
    std::string label;
    Secret text;                // Value, Text, Revealed, Masked: the text; Count: the note
    std::size_t number;         // Count: the number; Revealed, Masked: the length in characters
    std::string thing;          // Count: what is counted
    bool yes;                   // Yes
    std::vector<Report> inner;  // Section: one report; List: the items
  };
  Field& add(Type type, std::string_view key, std::string_view label);
  const Field* find(std::string_view key) const noexcept;
  void renderText(Secret& out, std::size_t depth) const;
  // buildJson fills `object` and adds to `bound` the most bytes its dump can take.
  void buildJson(nlohmann::ordered_json& object, std::size_t& bound, std::size_t depth) const;

  std::vector<Field> fields_;
};

}  // namespace quorvane::tool

#endif  // QUORVANE_TOOLS_REPORT_HPP
