#include "common/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tovimera {
namespace {

std::string outcome(std::string_view text) {
  Result<Json> parsed = parse_json_text(text);
  return parsed ? parsed->dump() : parsed.error();
}

TEST(JsonText, RefusesWhatNlohmannWouldTakeOrThrow) {
  using namespace std::string_literals;
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {" {\"a\":[1,\"\\u0000\"]}\n", R"({"a":[1,"\u0000"]})"},
      {"\xEF\xBB\xBF{}",
       "parse error at line 1, column 1: unexpected byte-order mark; expected JSON value"},
      // nlohmann stops at a NUL as if the text ended there.
      {"{\"a\":1}\0junk"s, "parse error at line 1, column 8: unexpected NUL byte"},
      {"{\n\"a\":\"x\0\"}"s, "parse error at line 2, column 7: unexpected NUL byte"},
      // nlohmann throws out_of_range, not parse_error, for these.
      {R"({"a":1e400})",
       "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {R"([-1e400])", "[json.exception.out_of_range.406] number overflow parsing '-1e400'"},
      {"{\"a\":", "[json.exception.parse_error.101] parse error at line 1, column 6: syntax "
                  "error while parsing value - unexpected end of input; expected '[', '{', or a "
                  "literal"},
      // Nesting as deep as the strict reader allows, and one level more;
      // brackets inside strings do not count.
      {std::string(127, '[') + std::string(127, ']'),
       std::string(127, '[') + std::string(127, ']')},
      {std::string(127, '[') + "\"[[{\"" + std::string(127, ']'),
       std::string(127, '[') + "\"[[{\"" + std::string(127, ']')},
      {"{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}",
       "parse error at line 1, column 132: recursion limit exceeded"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.want) << c.text;
}

TEST(JsonText, DeepNestingIsRefusedAtOnce) {
  // Parsing 100,000 levels would pass, but writing them back would not.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(100000, '}');
  EXPECT_EQ(outcome(deep), "parse error at line 1, column 636: recursion limit exceeded");
  EXPECT_FALSE(json_text_member_is(deep, "a", "1"));
}

}  // namespace
}  // namespace tovimera
