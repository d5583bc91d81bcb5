/*
 * Collects typed fields in the order they are added and turns them into text or JSON only when
 * render is called. Sections and lists hold reports of their own, so renderText and buildJson call
 * themselves on the inner ones. The JSON path depends on its order: buildJson fills an object and
 * sums a size bound, the object is dumped into a string reserved to that bound, its strings are
 * wiped, and appendJsonSafe copies the dump into the result with the last escapes.
 */
#include "report.hpp"

#include <nlohmann/json.hpp>

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "display.hpp"

namespace quorvane::tool {

namespace {

// wipeStrings wipes every string held in a JSON value.
void wipeStrings(nlohmann::ordered_json& value) noexcept {
  if (value.is_string()) {
    // The reference reaches the string inside the JSON value; wiping a copy would leave the
    // original in memory.
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& item : value) wipeStrings(item);
  }
}

// jsonBound is the most bytes a text can take in the JSON output: a C0 control or DEL becomes
// \u00XX, a quote or backslash gets a backslash, and a character of two or three bytes may
// become U+FFFD (a byte that is not UTF-8) or a \uXXXX escape (see appendJsonSafe).
std::size_t jsonBound(std::string_view text) noexcept {
  std::size_t bound = text.size() + 2;
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      bound += 5;
    } else if (c == '"' || c == '\\') {
      bound += 1;
    } else if (c >= 0x80) {
      bound += 2;
    }
  }
  return bound;
}

// appendJsonSafe appends a JSON text with every character that acts on a terminal and that the
// serializer leaves as it is (DEL, the C1 controls, the bidirectional controls) written as a
// \uXXXX escape: the same JSON value, which no terminal can act on. All of them are in the
// Basic Multilingual Plane, and none can stand outside a string.
void appendJsonSafe(Secret& out, std::string_view json) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
  // U8_NEXT gets its offsets as signed 32-bit numbers here, so the JSON text must stay below 2
  // GiB.
  const auto length = static_cast<std::int32_t>(json.size());
  char escape[16];
  for (std::int32_t i = 0; i < length;) {
    // Plain ASCII is copied a run at a time. DEL (0x7F) ends a run, so that it reaches the check
    // below.
    std::int32_t run = i;
    while (run < length && bytes[run] < 0x7F) ++run;
    if (run > i) {
      out.append(json.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(run - i)));
      i = run;
      continue;
    }
    // U8_NEXT moves `i` past the character, so its start is kept for copying the bytes unchanged.
    // It sets `c` negative for ill-formed bytes, which are copied too.
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && actsOnTerminal(static_cast<char32_t>(c))) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out.append(escape);
    } else {
      out.append(json.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
}

}  // namespace

Report::~Report() = default;

// The reference returned is good until the next add, which may move the fields. Keys are not
// checked for duplicates: the labelled lines show both fields, find returns the first, and JSON
// keeps the last value.
Report::Field& Report::add(Type type, std::string_view key, std::string_view label) {
  fields_.push_back(Field{type, std::string(key), std::string(label), Secret(), 0, {}, false, {}});
  return fields_.back();
}

void Report::value(std::string_view key, std::string_view text) {
  add(Type::Value, key, "").text.append(text);
}

void Report::value(std::string_view key, Secret&& text) {
  add(Type::Value, key, "").text = std::move(text);
}

// The tests match those render makes for a bare value, so change them together. The view points
// into the field and must not outlive the report or a change to it.
std::optional<std::string_view> Report::plainValue(bool json, bool terminal) const {
  if (json || terminal || fields_.size() != 1 || fields_.front().type != Type::Value) {
    return std::nullopt;
  }
  return fields_.front().text.view();
}

void Report::field(std::string_view key, std::string_view label, std::string_view text) {
  add(Type::Text, key, label).text.append(text);
}

void Report::field(std::string_view key, std::string_view label, bool yes) {
  add(Type::Yes, key, label).yes = yes;
}

void Report::count(std::string_view key, std::string_view label, std::size_t number,
                   std::string_view thing, std::string_view note) {
  Field& added = add(Type::Count, key, label);
  added.number = number;
  added.thing = std::string(thing);
  added.text.append(note);
}

void Report::revealed(std::string_view key, std::string_view label, std::string_view secret) {
  Field& added = add(Type::Revealed, key, label);
  added.text.append(secret);
  added.number = codePoints(secret);
}

void Report::masked(std::string_view key, std::string_view label, std::string_view secret) {
  Field& added = add(Type::Masked, key, label);
  // Just the prefix is stored, while the length is taken from the whole secret, so neither form of
  // output can show the rest.
  added.text.append(maskPrefix(secret));
  added.number = codePoints(secret);
}

void Report::section(std::string_view key, std::string_view title, Report&& inner) {
  // A section holds exactly one inner report; renderText and buildJson call front() on it without
  // checking.
  add(Type::Section, key, title).inner.push_back(std::move(inner));
}

void Report::list(std::string_view key, std::string_view title, std::vector<Report>&& items) {
  add(Type::List, key, title).inner = std::move(items);
}

const Report::Field* Report::find(std::string_view key) const noexcept {
  for (const Field& field : fields_) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

// A key of another type, such as a masked one, gives the same empty view as a missing key or an
// empty text.
std::string_view Report::text(std::string_view key) const {
  const Field* found = find(key);
  return found != nullptr && (found->type == Type::Text || found->type == Type::Value)
             ? found->text.view()
             : std::string_view();
}

bool Report::yes(std::string_view key) const {
  const Field* found = find(key);
  return found != nullptr && found->type == Type::Yes && found->yes;
}

Secret Report::render(bool json, bool terminal) const {
  Secret out;
  if (json) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // The starting 16 bytes cover what buildJson does not count: the outer braces and their line
    // feeds.
    std::size_t bound = 16;
    buildJson(object, bound, 1);
    // Reserved up front, so that the dump never regrows and leaves a copy of a secret behind.
    std::string text;
    text.reserve(bound);
    // The serializer is used directly because the library's dump() would build and grow a string
    // of its own. With `replace`, bytes that are not UTF-8 become U+FFFD instead of throwing.
    nlohmann::detail::serializer<nlohmann::ordered_json> writer(
        nlohmann::detail::output_adapter<char>(text), ' ',
        nlohmann::ordered_json::error_handler_t::replace);
    writer.dump(object, true, false, 2);
    text.push_back('\n');
    wipeStrings(object);
    const Secret dumped(std::move(text));
    // The bound already allows for the escapes added next, so `out` need not grow while they are
    // appended.
    out.reserve(bound);
    appendJsonSafe(out, dumped.view());
  } else if (fields_.size() == 1 && fields_.front().type == Type::Value) {
    if (terminal) {
      appendVisible(out, fields_.front().text.view());
    } else {
      out.append(fields_.front().text.view());
    }
    out.append("\n");
  } else {
    renderText(out, {});
  }
  return out;
}

void Report::renderText(Secret& out, std::size_t depth) const {
  // Labels are aligned per level: headings do not count, and each nested report works out its own
  // width.
  std::size_t width = 0;
  for (const Field& field : fields_) {
    if (field.type != Type::Section && field.type != Type::List) {
      width = std::max(width, field.label.size());
    }
  }
  const std::string indent(depth * 2, ' ');
  for (const Field& field : fields_) {
    if (field.type == Type::Section) {
      out.append(indent + field.label + "\n");
      field.inner.front().renderText(out, depth + 1);
      continue;
    }
    if (field.type == Type::List) {
      // An empty list prints nothing here, not even its title, while JSON shows an empty array.
      for (std::size_t i = 0; i < field.inner.size(); ++i) {
        out.append(indent + field.label + " " + std::to_string(i + 1) + "\n");
        field.inner[i].renderText(out, depth + 1);
      }
      continue;
    }
    // The subtraction cannot wrap, since `width` is the largest of these labels. With labels of 3
    // and 6 bytes, the shorter gets 6 - 3 + 1 = 4 spaces after its colon and the longer gets 1.
    out.append(indent + field.label + ":" + std::string(width - field.label.size() + 1, ' '));
    switch (field.type) {
      case Type::Value:
      case Type::Text:
      case Type::Revealed:
        appendVisible(out, field.text.view());
        break;
      case Type::Yes:
        out.append(field.yes ? "yes" : "no");
        break;
      case Type::Count:
        out.append(counted(field.number, field.thing));
        if (field.text.size() > 0) out.append(" " + std::string(field.text.view()));
        break;
      case Type::Masked:
        appendVisible(out, field.text.view());
        out.append("... (" + counted(field.number, "character") + ")");
        break;
      // Both were handled before the switch; they are listed so that it names every type.
      case Type::Section:
      case Type::List:
        break;
    }
    out.append("\n");
  }
}

void Report::buildJson(nlohmann::ordered_json& object, std::size_t& bound,
                       std::size_t depth) const {
  const auto room = [&](std::string_view key, std::string_view value) {
    // The 32 bytes leave room for a number or a truth value and the punctuation. A yes-or-no field
    // `ok` at depth 1 adds 4 + 2 + 2 + 32 = 40, while its line takes at most 15.
    bound += jsonBound(key) + jsonBound(value) + 2 * depth + 32;
  };
  for (const Field& field : fields_) {
    const std::string_view text = field.text.view();
    switch (field.type) {
      case Type::Value:
      case Type::Text:
        object[field.key] = std::string(text);
        room(field.key, text);
        break;
      case Type::Yes:
        object[field.key] = field.yes;
        room(field.key, {});
        break;
      case Type::Count:
        object[field.key] = field.number;
        room(field.key, {});
        break;
      case Type::Revealed:
        object[field.key] = std::string(text);
        object[field.key + "_length"] = field.number;
        room(field.key, text);
        room(field.key + "_length", {});
        break;
      case Type::Masked:
        object[field.key + "_first8"] = std::string(text);
        object[field.key + "_length"] = field.number;
        room(field.key + "_first8", text);
        room(field.key + "_length", {});
        break;
      case Type::Section: {
        nlohmann::ordered_json inner = nlohmann::ordered_json::object();
        field.inner.front().buildJson(inner, bound, depth + 1);
        // Moved, not copied: a copy would leave strings in `inner` that wipeStrings never visits.
        object[field.key] = std::move(inner);
        room(field.key, {});
        break;
      }
      case Type::List: {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const Report& item : field.inner) {
          nlohmann::ordered_json inner = nlohmann::ordered_json::object();
          // Items sit two levels down, inside the array and then their own braces: for a list at
          // depth 1, their members are indented by 2 * 3 = 6 spaces.
          item.buildJson(inner, bound, depth + 2);
          items.push_back(std::move(inner));
          // Counts the item's own braces, which have no key.
          room({}, {});
        }
        object[field.key] = std::move(items);
        room(field.key, {});
        break;
      }
    }
  }
}

}  // namespace quorvane::tool
