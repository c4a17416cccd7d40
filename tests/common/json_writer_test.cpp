/*
 * Tests json_text, a writer that must give exactly what nlohmann dump gives for ordinary values at
 * each indent and error handler. It also covers kept numbers, made by kept_json_number, which hold
 * their original spelling and are written verbatim. parse_json_text_keeping_numbers turns every
 * number into such a value and must fail with the same text as parse_json_text.
 */
#include "common/json_writer.h"

#include <gtest/gtest.h>

#include "common/json_record.h"
#include "common/json_text.h"

namespace tovimera {
namespace {

using Strict = Json::error_handler_t;

// A document with every kind of value, nested and empty containers, escapes
// and non-ASCII text.
Json varied_document() {
  // Covers every value kind, boundary numbers, escapes, deep and empty containers, and an empty
  // key.
  return Json::parse(R"({
    "null": null, "yes": true, "no": false, "int": -12, "big": 18446744073709551615,
    "float": 0.1, "whole": 50.0, "tiny": 1e-07, "huge": 1e+300,
    "text": "中文 \"q\" \\ \t \u0001 /", "empty_object": {}, "empty_list": [],
    "list": [1, [2, []], {"a": {"b": {}}}], "": {"nested": [null]}
  })");
}

TEST(JsonWriter, WritesOrdinaryValuesExactlyAsDumpDoes) {
  const Json document = varied_document();
  // In dump, -1 means compact output and 0 means line breaks without indentation; both must match.
  for (const int indent : {-1, 0, 2, 4}) {
    EXPECT_EQ(json_text(document, indent, Strict::strict),
              document.dump(indent, ' ', false, Strict::strict))
        << indent;
  }
  EXPECT_EQ(json_text(Json("a\xff"), -1, Strict::replace), "\"a\xEF\xBF\xBD\"");
  // With the strict handler, invalid UTF-8 throws type_error even nested in an indented array.
  EXPECT_THROW((void)json_text(Json::array({"a\xff"}), 2, Strict::strict), Json::type_error);
}

TEST(JsonWriter, KeptNumbersAreWrittenAsTheirText) {
  Json document = Json::object();
  document["amount"] = kept_json_number("1000000000000000.0");
  document["list"] = Json::array({kept_json_number("1e3"), 2});
  EXPECT_EQ(json_wire_text(document), R"({"amount":1000000000000000.0,"list":[1e3,2]})");
  EXPECT_EQ(json_text(document, 2, Strict::strict),
            "{\n  \"amount\": 1000000000000000.0,\n  \"list\": [\n    1e3,\n    2\n  ]\n}");
  EXPECT_EQ(kept_json_number_text(document["list"][0]), "1e3");
  // Only a kept number yields its text; an ordinary integer gives nullopt.
  EXPECT_EQ(kept_json_number_text(Json(3)), std::nullopt);
  // A binary value of any other kind is no kept number.
  EXPECT_EQ(kept_json_number_text(Json::binary({0x31}, 7)), std::nullopt);
}

TEST(ParseJsonTextKeepingNumbers, EveryNumberComesBackByteForByte) {
  const std::string text =
      R"({"big":12345678901234567890123,"f":1e3,"z":-0,"l":[1.50,2E+2,-3,0.000001],)"
      R"("s":"1e3 \" 7","dup":1,"x":"中","dup":2.0,"n":{"deep":[[9007199254740993]]}})";
  // 12345678901234567890123 exceeds 64 bits, and -0, 1.50 and 2E+2 would lose their spelling as
  // doubles; the output must repeat each exactly.
  Result<Json> document = parse_json_text_keeping_numbers(text);
  ASSERT_TRUE(document.ok()) << document.error();
  // A repeated key keeps its first place and its last value, as parse_json_text does.
  EXPECT_EQ(json_wire_text(*document),
            R"({"big":12345678901234567890123,"f":1e3,"z":-0,"l":[1.50,2E+2,-3,0.000001],)"
            R"("s":"1e3 \" 7","dup":2.0,"x":"中","n":{"deep":[[9007199254740993]]}})");
  // Number-like text inside a string stays an ordinary string.
  EXPECT_EQ((*document)["s"], "1e3 \" 7");
}

TEST(ParseJsonTextKeepingNumbers, FailsAsParseJsonTextDoes) {
  // Empty and truncated text, a trailing comma, a byte-order mark, overflow and a leading zero.
  for (const char* text : {"", "{", "{\"a\":1,}", "\xEF\xBB\xBF{}", "[1e400]", "{\"a\":01}"}) {
    Result<Json> kept = parse_json_text_keeping_numbers(text);
    Result<Json> plain = parse_json_text(text);
    ASSERT_FALSE(kept.ok()) << text;
    ASSERT_FALSE(plain.ok()) << text;
    EXPECT_EQ(kept.error(), plain.error()) << text;
  }
}

}  // namespace
}  // namespace tovimera
