// The C++ route's runner of the table of cases every route runs (tests/conformance/cases.json):
// each row's call through the public interface, its result and the line it writes to standard
// output, against what the row expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "quorvane/quorvane.hpp"

namespace {

using nlohmann::json;

const json& table() {
  static const json loaded = [] {
    std::ifstream in(QUORVANE_CONFORMANCE_TABLE);
    return json::parse(in);
  }();
  return loaded;
}

// appendUtf8 writes one code point as UTF-8; a lone surrogate gets the three bytes UTF-8 would
// give it, which are not valid UTF-8, as every text of C++ holding one is.
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// bytesOf is a text value's UTF-8 bytes (README.md: values).
std::string bytesOf(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.contains("concat")) {
    std::string out;
    for (const json& part : v["concat"]) out += bytesOf(part);
    return out;
  }
  if (v.contains("repeat")) {
    const std::string unit = bytesOf(v["repeat"]);
    std::string out;
    for (std::size_t i = 0, n = v["count"].get<std::size_t>(); i < n; ++i) out += unit;
    return out;
  }
  if (v.contains("utf16")) {
    std::string out;
    const auto& units = v["utf16"];
    for (std::size_t i = 0; i < units.size(); ++i) {
      const auto u = units[i].get<std::uint32_t>();
      if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size()) {
        const auto low = units[i + 1].get<std::uint32_t>();
        if (low >= 0xDC00 && low < 0xE000) {
          appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      appendUtf8(out, u);
    }
    return out;
  }
  if (v.contains("bytes")) return bytesOf(v["bytes"]);
  if (v.contains("hex")) {
    const std::string hex = v["hex"];
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
  }
  throw std::runtime_error("not a text value: " + v.dump());
}

// features names what a row needs of a route (README.md: features).
std::set<std::string> features(const json& row) {
  std::set<std::string> found;
  const json& forms = table()["operations"][row["op"].get<std::string>()]["forms"];
  const bool fits = std::any_of(forms.begin(), forms.end(),
                                [&](const json& f) { return f.size() == row["args"].size(); });
  if (!fits) found.insert("arity");
  std::function<void(const json&)> scan = [&](const json& v) {
    if (v.is_null()) {
      found.insert("null");
    } else if (v.is_number() || v.is_boolean() || v.is_array()) {
      found.insert("wrong type");
    } else if (v.is_object()) {
      if (v.contains("undefined")) found.insert("undefined");
      if (v.contains("bytes") || v.contains("hex")) found.insert("bytes");
      if (v.contains("utf16")) found.insert("lone surrogate");
      for (const auto& [key, inner] : v.items()) {
        if (key == "concat") {
          for (const json& part : inner) scan(part);
        } else if (key == "repeat" || key == "bytes") {
          scan(inner);
        }
      }
    } else if (v.get<std::string>().find('\0') != std::string::npos) {
      found.insert("nul");
    }
  };
  for (const json& arg : row["args"]) scan(arg);
  return found;
}

// unexpressed gives the reason this route cannot express a row, or nothing.
std::optional<std::string> unexpressed(const json& row) {
  const std::set<std::string> needs = features(row);
  for (const json& mark : table()["routes"]["c++"]) {
    if (mark.contains("id") && mark["id"] == row["id"]) return mark["reason"].get<std::string>();
    if (mark.contains("feature") && needs.count(mark["feature"].get<std::string>()) != 0) {
      return mark["reason"].get<std::string>();
    }
  }
  return std::nullopt;
}

using Outcome = std::variant<std::optional<std::string>, bool, std::optional<LoginBearerToken>>;

Outcome call(const std::string& op, const std::vector<std::string>& a) {
  if (op == "generateRandomAESKeyString") return Quorvane::generateRandomAESKeyString();
  if (op == "generateSalt") return Quorvane::generateSalt();
  if (op == "computeClientHash") return Quorvane::computeClientHash(a.at(0), a.at(1), a.at(2));
  if (op == "otpEncode") return Quorvane::otpEncode(a.at(0));
  if (op == "otpDecode") return Quorvane::otpDecode(a.at(0));
  if (op == "encodeSeed" && a.size() == 2) return Quorvane::encodeSeed(a[0], a[1]);
  if (op == "encodeSeed") return Quorvane::encodeSeed(a.at(0), a.at(1), a.at(2));
  if (op == "decodeSeed" && a.size() == 1) return Quorvane::decodeSeed(a[0]);
  if (op == "decodeSeed") return Quorvane::decodeSeed(a.at(0), a.at(1));
  if (op == "computeLoginBearerToken") return Quorvane::computeLoginBearerToken(a.at(0), a.at(1));
  if (op == "openLoginBearerToken") return Quorvane::openLoginBearerToken(a.at(0));
  throw std::runtime_error("no such operation: " + op);
}

// base64Bytes decodes strict Base64 for the properties' checks; absent when it is not.
std::optional<std::string> base64Bytes(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  const std::size_t padding = text.size() - std::min(text.size(), text.find_last_not_of('=') + 1);
  if (padding > 2) return std::nullopt;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const std::size_t at = kAlphabet.find(text[i]);
    if (at == std::string::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(at);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  if ((bits & ((1U << count) - 1)) != 0) return std::nullopt;  // unused bits set
  return out;
}

void checkProperties(const json& row, const std::vector<std::string>& args,
                     const std::string& result) {
  const json& p = row["expect"]["properties"];
  if (p.contains("length")) {
    EXPECT_EQ(result.size(), p["length"].get<std::size_t>());
  }
  if (p.contains("alphabet")) {
    if (p["alphabet"] == "hex") {
      EXPECT_EQ(result.find_first_not_of("0123456789abcdef"), std::string::npos) << result;
    } else {
      EXPECT_TRUE(base64Bytes(result)) << "not strict Base64";
    }
  }
  if (p.contains("decodedBytes")) {
    EXPECT_EQ(base64Bytes(result).value_or("").size(), p["decodedBytes"].get<std::size_t>());
  }
  if (p.contains("opensTo")) {
    EXPECT_EQ(Quorvane::otpDecode(result), bytesOf(p["opensTo"]));
  }
  if (p.contains("seedField")) {
    EXPECT_EQ(Quorvane::decodeSeed(result), bytesOf(p["seedField"]));
  }
  if (p.contains("verifiesUnder")) {
    EXPECT_TRUE(Quorvane::decodeSeed(result, bytesOf(p["verifiesUnder"])));
  }
  if (p.contains("failsUnder")) {
    EXPECT_FALSE(Quorvane::decodeSeed(result, bytesOf(p["failsUnder"])));
  }
  if (p.contains("tokenOpensTo")) {
    const auto opened = Quorvane::openLoginBearerToken(result);
    if (p["tokenOpensTo"].is_null()) {
      EXPECT_FALSE(opened);
    } else {
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->userId, bytesOf(p["tokenOpensTo"]["userId"]));
      EXPECT_EQ(opened->clientHash, bytesOf(p["tokenOpensTo"]["clientHash"]));
    }
  }
  if (p.value("varies", false)) {
    EXPECT_NE(std::get<0>(call(row["op"], args)), result) << "two calls gave one result";
  }
  if (p.value("padVaries", false)) {
    // The pad is the first half of the decoded bytes: no 4 KiB of it is all zeros.
    const std::string decoded = base64Bytes(result).value_or("");
    const std::string_view pad(decoded.data(), decoded.size() / 2);
    for (std::size_t at = 0; at < pad.size(); at += 4096) {
      const auto block = pad.substr(at, 4096);
      EXPECT_NE(block.find_first_not_of('\0'), std::string::npos) << "zero pad at " << at;
    }
  }
}

void runRow(const json& row) {
  std::vector<std::string> args;
  for (const json& a : row["args"]) args.push_back(bytesOf(a));
  const std::string op = row["op"];
  const json& expect = row["expect"];
  ::testing::internal::CaptureStdout();
  const Outcome outcome = call(op, args);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, row.value("stdout", std::string()));
  if (expect.contains("bool")) {
    ASSERT_TRUE(std::holds_alternative<bool>(outcome));
    EXPECT_EQ(std::get<bool>(outcome), expect["bool"].get<bool>());
  } else if (expect.contains("token")) {
    const auto& opened = std::get<2>(outcome);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->userId, bytesOf(expect["token"]["userId"]));
    EXPECT_EQ(opened->clientHash, bytesOf(expect["token"]["clientHash"]));
  } else if (expect.contains("absent")) {
    if (const auto* text = std::get_if<0>(&outcome)) {
      EXPECT_FALSE(*text) << "gave a text";
    } else {
      ASSERT_TRUE(std::holds_alternative<std::optional<LoginBearerToken>>(outcome));
      EXPECT_FALSE(std::get<2>(outcome)) << "opened";
    }
  } else if (expect.contains("text")) {
    EXPECT_EQ(std::get<0>(outcome), bytesOf(expect["text"]));
  } else if (expect.contains("properties")) {
    const auto& text = std::get<0>(outcome);
    ASSERT_TRUE(text);
    checkProperties(row, args, *text);
  } else {
    FAIL() << "no expectation this route knows: " << expect.dump();
  }
}

class Conformance : public ::testing::TestWithParam<std::string> {};

// One test per operation, over every row of that operation.
TEST_P(Conformance, EveryRowGivesWhatTheTableSays) {
  std::size_t ran = 0;
  std::map<std::string, std::size_t> skipped;
  for (const json& row : table()["cases"]) {
    if (row["op"] != GetParam()) continue;
    if (const auto reason = unexpressed(row)) {
      ++skipped[*reason];
      continue;
    }
    SCOPED_TRACE(row["id"].get<std::string>());
    runRow(row);
    ++ran;
  }
  EXPECT_GT(ran, 0U);
  for (const auto& [reason, count] : skipped) {
    std::cout << count << " row(s) not expressible in C++: " << reason << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Conformance,
                         ::testing::Values("generateRandomAESKeyString", "generateSalt",
                                           "computeClientHash", "otpEncode", "otpDecode",
                                           "encodeSeed", "decodeSeed", "computeLoginBearerToken",
                                           "openLoginBearerToken"),
                         [](const auto& param) { return param.param; });

// The table itself: known operations and expectations, unique ids, every operation run here, and
// every row that expects a language error unexpressible in C++ (C++ has none).
TEST(ConformanceTable, IsWellFormed) {
  std::set<std::string> ids;
  const std::set<std::string> kinds = {"text", "absent", "bool", "error", "token", "properties"};
  for (const json& row : table()["cases"]) {
    const std::string id = row["id"];
    EXPECT_TRUE(ids.insert(id).second) << "two rows named " << id;
    EXPECT_TRUE(table()["operations"].contains(row["op"])) << id;
    ASSERT_EQ(row["expect"].size(), 1U) << id;
    EXPECT_EQ(kinds.count(row["expect"].begin().key()), 1U) << id;
    if (row["expect"].contains("error")) {
      EXPECT_TRUE(unexpressed(row)) << id;
    }
  }
}

}  // namespace
