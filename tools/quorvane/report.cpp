#include "report.hpp"

#include "secret_io.hpp"

#include <algorithm>

namespace quorvane::tool {

namespace {

std::string key(std::string_view k) {
  return std::string(k);
}

}  // namespace

Report::~Report() {
  // A secret's key is a path, its parts joined by ".", into the nested sections.
  for (const std::string& path : secretKeys_) {
    nlohmann::ordered_json* node = &json_;
    std::size_t start = 0;
    while (node != nullptr && node->is_object()) {
      const std::size_t dot = path.find('.', start);
      auto found = node->find(path.substr(start, dot - start));
      node = found == node->end() ? nullptr : &*found;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    if (node != nullptr && node->is_string()) wipe(node->get_ref<std::string&>());
  }
  for (Line& line : lines_) wipe(line.text);
}

void Report::value(std::string_view k, std::string_view text) {
  single_ = true;
  json_[key(k)] = std::string(text);
  lines_.push_back({"", std::string(text), -1});
}

void Report::secretValue(std::string_view k, std::string_view text) {
  value(k, text);
  secretKeys_.push_back(key(k));
}

void Report::field(std::string_view k, std::string_view label, std::string_view text) {
  json_[key(k)] = std::string(text);
  lines_.push_back({std::string(label), std::string(text), -1});
}

void Report::field(std::string_view k, std::string_view label, bool yes) {
  json_[key(k)] = yes;
  lines_.push_back({std::string(label), yes ? "yes" : "no", -1});
}

void Report::field(std::string_view k, std::string_view label, std::size_t number,
                   std::string_view unit) {
  json_[key(k)] = number;
  lines_.push_back({std::string(label), std::to_string(number) + " " + std::string(unit), -1});
}

void Report::revealed(std::string_view k, std::string_view label, std::string_view secret) {
  field(k, label, secret);
  json_[key(k) + "_length"] = codePoints(secret);
  secretKeys_.push_back(key(k));
}

void Report::masked(std::string_view k, std::string_view label, std::string_view secret) {
  json_[key(k) + "_first8"] = maskPrefix(secret);
  json_[key(k) + "_length"] = codePoints(secret);
  lines_.push_back({std::string(label), tool::masked(secret), -1});
}

void Report::section(std::string_view k, std::string_view title, Report&& inner) {
  json_[key(k)] = inner.json_;
  for (const std::string& s : inner.secretKeys_) secretKeys_.push_back(key(k) + "." + s);
  lines_.push_back({std::string(title), "", static_cast<int>(sections_.size())});
  sections_.push_back(std::move(inner));
}

void Report::print(std::ostream& out, bool asJson) const {
  if (asJson) {
    out << json_.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  } else if (single_) {
    out << lines_.front().text << "\n";
  } else {
    print(out, 0);
  }
}

void Report::print(std::ostream& out, int depth) const {
  std::size_t width = 0;
  for (const Line& line : lines_) {
    if (line.section < 0) width = std::max(width, line.label.size());
  }
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  for (const Line& line : lines_) {
    if (line.section >= 0) {
      out << indent << line.label << "\n";
      sections_[static_cast<std::size_t>(line.section)].print(out, depth + 1);
      continue;
    }
    out << indent << line.label << ":" << std::string(width - line.label.size() + 1, ' ')
        << line.text << "\n";
  }
}

}  // namespace quorvane::tool
