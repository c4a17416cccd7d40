/*
 * Tests the JSON record helpers: empty optionals and NaN or infinite numbers become null, 64-bit
 * integers keep full precision, and types with to_json nest as objects. json_wire_text writes
 * compact text, putting U+FFFD in place of invalid UTF-8 rather than throwing.
 */
#include "common/json_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovimera {
namespace {

// Minimal record type; json_optional_record and json_record_list call its to_json.
struct Inner {
  std::string name;
  Json to_json() const { return Json{{"name", name}}; }
};

TEST(JsonRecord, NullRulesForOptionalsNumbersAndLists) {
  Json record = Json::object();
  record["text"] = json_optional(std::optional<std::string>());
  // 2^53+1 has no exact double, so the exact digits in the text show it stays an integer.
  record["count"] = json_optional(std::optional<uint64_t>(9007199254740993ull));
  record["nan"] = json_number(std::numeric_limits<double>::quiet_NaN());
  record["inf"] = json_number(-std::numeric_limits<double>::infinity());
  record["amount"] = json_number(std::optional<double>(12.5));
  record["none"] = json_number(std::optional<double>());
  record["empty"] = json_list(std::vector<std::string>());
  record["inner"] = json_optional_record(std::optional<Inner>(Inner{"中文"}));
  record["records"] = json_record_list(std::vector<Inner>{{"a"}});
  record["negative"] = int64_t{-5};
  EXPECT_EQ(json_wire_text(record),
            "{\"text\":null,\"count\":9007199254740993,\"nan\":null,\"inf\":null,"
            "\"amount\":12.5,\"none\":null,\"empty\":[],\"inner\":{\"name\":\"中文\"},"
            "\"records\":[{\"name\":\"a\"}],\"negative\":-5}");
}

TEST(JsonRecord, WireTextNeverThrowsOnInvalidUtf8) {
  // 0xFF is never valid UTF-8; EF BF BD is U+FFFD encoded in UTF-8.
  EXPECT_EQ(json_wire_text(Json("a\xff")), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tovimera
