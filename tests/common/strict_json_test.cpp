/*
 * Tests the strict JSON reader. parse_strict_json checks a whole text and returns a
 * StrictJsonValue view into it. StrictJsonItems and StrictJsonMembers step through lists and
 * objects in order, repeats included. read_strict_json<T> fills typed values through read_json
 * overloads such as those below, built from json_field, read_json_record, read_json_enum and
 * read_json_tagged_enum. Every error is text ending in a line and a column. Nesting is capped by
 * default, and checking keeps to a loop, so deep input uses memory, not stack.
 */
#include "common/strict_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/strict_json_decode.h"

namespace tovimera {
namespace {

// Parses and reports "ok" or the error text.
std::string syntax_outcome(std::string_view text) {
  Result<StrictJsonValue> document = parse_strict_json(text);
  // The Result tests true on success, so one string carries both outcomes for the tables.
  return document ? "ok" : document.error();
}

TEST(StrictJson, SyntaxErrorsNameTheirPlace) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"{\"a\": [1, 2.5, null, true, \"x\"]}\n\r\t ", "ok"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      // Exponents of any length: too large is out of range, too small is zero.
      {"1e9223372036854775807", "number out of range at line 1 column 21"},
      {"-1e99999999999999999999999", "number out of range at line 1 column 26"},
      {"1e-9223372036854775808", "ok"},
      {"0.0001e-400", "ok"},
      {"0e9223372036854775807", "ok"},
      {"0.000000000000000000000000000000000000000000000001e330", "ok"},
      {"1235.5e306", "number out of range at line 1 column 10"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul1", "expected ident at line 1 column 4"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"{\n  \"a\": [\n    1,\n    oops\n  ]\n}", "expected value at line 4 column 5"},
  };
  // On the exponent cases: 1235.5e306 is 1.2355e309, above the largest double, so it is out of
  // range. The long fraction's leading zeros bring its e330 value back into range. A zero mantissa
  // stays zero whatever its exponent.
  for (const Case& c : cases) EXPECT_EQ(syntax_outcome(c.text), c.want) << c.text;
}

TEST(StrictJson, StringsAreReadAlikeWhereverTheirSpecialBytesFall) {
  // Plain runs are passed eight bytes at a time: a quote, an escape, a
  // control character or a multi-byte character must be seen at any offset.
  for (size_t lead = 0; lead <= 17; ++lead) {
    // lead runs from 0 to 17, so each special byte falls at every offset within an eight-byte run
    // at least twice.
    const std::string pad(lead, 'a');
    const std::string text = "[\"" + pad + "\\\"q\\\\\", \"" + pad + "\u00e9\\n\\u00e9" + pad + "\"]";
    Result<StrictJsonValue> value = parse_strict_json(text);
    ASSERT_TRUE(value) << value.error();
    StrictJsonItems items(*value);
    EXPECT_EQ(items.next()->string(), pad + "\"q\\") << lead;
    EXPECT_EQ(items.next()->string(), pad + "\u00e9\n\u00e9" + pad) << lead;
    EXPECT_EQ(items.next(), nullptr);
    const std::string control = "\"" + pad + "\x01" + pad + "\"";
    // The control byte follows the quote and the pad, so its column is lead + 2.
    EXPECT_EQ(syntax_outcome(control),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(lead + 2));
    // The error is placed at the closing quote: for lead 0 that is column 3, as in the table
    // above.
    EXPECT_EQ(syntax_outcome("\"" + pad + "\xff" + pad + "\""),
              "invalid unicode code point at line 1 column " + std::to_string(2 * lead + 3));
    // With no closing quote the error points at the last byte, column lead + 1.
    EXPECT_EQ(syntax_outcome("\"" + pad), "EOF while parsing a string at line 1 column " +
                                               std::to_string(lead + 1));
  }
}

// 127 nested lists pass. The 128th '[' fails at column 128, so the cap counts open containers.
TEST(StrictJson, NestingDepthIsLimited) {
  const std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(syntax_outcome(deepest_allowed), "ok");
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(syntax_outcome(too_deep), "recursion limit exceeded at line 1 column 128");
}

// Checking follows nesting without recursion: a million levels cost memory,
// never the stack, with the limit and without it; a value inside a document
// is checked with its own nesting and placed in the whole text.
TEST(StrictJson, DeepNestingNeverRecurses) {
  constexpr size_t kLevels = 1000000;
  const std::string deep = std::string(kLevels, '[') + "{\"a\":1}" + std::string(kLevels, ']');
  // With the default limit, the million-level text fails at the same column as the short one, so
  // checking stops at the limit.
  EXPECT_EQ(syntax_outcome(deep), "recursion limit exceeded at line 1 column 128");
  Result<StrictJsonValue> unlimited = parse_strict_json(deep, kStrictJsonNoDepthLimit);
  ASSERT_TRUE(unlimited.ok()) << unlimited.error();
  // end is the offset just past the value; here it is the whole text.
  EXPECT_EQ(unlimited->end, deep.size());
  // Removing the last ']' gives EOF at the final byte, so positions stay right after two million
  // brackets.
  EXPECT_EQ(parse_strict_json(deep.substr(0, deep.size() - 1), kStrictJsonNoDepthLimit).error(),
            "EOF while parsing a list at line 1 column " + std::to_string(deep.size() - 1));

  const std::string document = "{\"x\":\n  " + std::string(130, '[') + std::string(130, ']') + "}";
  EXPECT_EQ(check_strict_json_value(document, document.find('[')).error(),
            "recursion limit exceeded at line 2 column 130");
  // Outside there are 128 levels, but the value at offset 1 holds only 127, so it passes.
  const std::string allowed = "[" + std::string(127, '[') + std::string(127, ']') + "]";
  Result<StrictJsonValue> inner = check_strict_json_value(allowed, 1);
  ASSERT_TRUE(inner.ok()) << inner.error();
  // source() is the value's own text, here without the outer brackets.
  EXPECT_EQ(inner->source(), allowed.substr(1, allowed.size() - 2));
}

// One member as walked: its key, key end, value source and number kind.
struct WalkedMember {
  std::string key;
  size_t key_end;
  StrictJsonValue value;
};

// Copies each member until next() returns null; the key is copied into a std::string.
std::vector<WalkedMember> walk_members(const StrictJsonValue& object) {
  std::vector<WalkedMember> out;
  StrictJsonMembers members(object);
  while (const StrictJsonMember* member = members.next()) {
    out.push_back({std::string(member->key), member->key_end, member->value});
  }
  return out;
}

TEST(StrictJson, ViewsKeepMembersInOrderWithRepeatsAndNumberKinds) {
  const std::string text =
      "{\"b\": 1, \"a\": -5, \"b\": 5.0, \"c\": -0, \"d\": 18446744073709551616,"
      " \"e\": -9223372036854775808, \"f\": -9223372036854775809, \"g\": \"\\u4e2d\\ud83d\\ude00\","
      " \"\\u0068\": [1, {\"x\": [2]}, \"]\"], \"i\": true}";
  // 18446744073709551616 is 2^64, one past the largest unsigned value. -9223372036854775808 is
  // INT64_MIN, and the next one is one below it.
  Result<StrictJsonValue> document = parse_strict_json(text);
  ASSERT_TRUE(document) << document.error();
  const std::vector<WalkedMember> members = walk_members(*document);
  ASSERT_EQ(members.size(), 10u);
  EXPECT_EQ(strict_json_member_count(*document), 10u);
  using NumberKind = StrictJsonNumber::Kind;
  EXPECT_EQ(members[0].key, "b");
  // A plain non-negative integer is read as unsigned.
  EXPECT_EQ(members[0].value.number().kind, NumberKind::kUnsigned);
  // key_end is the offset just past the key's closing quote: {"b" covers bytes 0 to 3, so 4.
  EXPECT_EQ(members[0].key_end, 4u);
  EXPECT_EQ(members[1].value.number().kind, NumberKind::kSigned);
  EXPECT_EQ(members[1].value.number().signed_value, -5);
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.number().kind, NumberKind::kFloat);
  // -0 is read as a float so that its sign is kept.
  EXPECT_EQ(members[3].value.number().kind, NumberKind::kFloat);
  EXPECT_TRUE(std::signbit(members[3].value.number().float_value));
  // 2^64 fits no integer kind, so it becomes a float.
  EXPECT_EQ(members[4].value.number().kind, NumberKind::kFloat);
  EXPECT_EQ(members[5].value.number().kind, NumberKind::kSigned);
  EXPECT_EQ(members[5].value.number().signed_value, INT64_MIN);
  // One below INT64_MIN falls back to a float, as 2^64 does.
  EXPECT_EQ(members[6].value.number().kind, NumberKind::kFloat);
  EXPECT_EQ(members[7].value.string(), "中😀");
  // string() decodes the escapes, a surrogate pair included, while source() keeps the text as
  // written.
  EXPECT_EQ(members[7].value.source(), "\"\\u4e2d\\ud83d\\ude00\"");
  // An escaped key reads unescaped; a nested value is stepped over whole,
  // brackets inside strings included.
  EXPECT_EQ(members[8].key, "h");
  EXPECT_EQ(members[8].value.source(), "[1, {\"x\": [2]}, \"]\"]");
  EXPECT_EQ(strict_json_item_count(members[8].value), 3u);
  EXPECT_TRUE(members[9].value.boolean());
}

// A record using every kind of field the helper offers.
enum class Color { kRed, kDarkBlue };

// Maps each JSON name to a Color; the error text lists the names in this order.
JsonReadStatus read_json(const JsonIn& in, Color& out) {
  static constexpr std::pair<std::string_view, Color> kVariants[] = {
      {"red", Color::kRed}, {"dark_blue", Color::kDarkBlue}};
  return read_json_enum(in, out, kVariants);
}

// The nine fields are read by position in array form; json_field_or_default lets only tags be left
// off the end.
struct Shape {
  std::string name;
  std::optional<std::string> note;
  uint8_t level = 0;
  int64_t offset = 0;
  double weight = 0;
  bool required = false;
  std::optional<Color> color;
  std::map<std::string, std::string> labels;
  std::vector<std::string> tags;
};

// "struct Shape" is the name the error texts give as expected.
JsonReadStatus read_json(const JsonIn& in, Shape& out) {
  return read_json_record(in, "struct Shape",
                          {json_field("name", out.name), json_field("note", out.note),
                           json_field("level", out.level), json_field("offset", out.offset),
                           json_field("weight", out.weight), json_field("required", out.required),
                           json_field("color", out.color), json_field("labels", out.labels),
                           json_field_or_default("tags", out.tags)});
}

// Every shape read from `body` must be described by `want`, an error text or
// a short summary of the fields that the cases vary.
std::string shape_outcome(std::string_view body) {
  // weight is printed by std::to_string, so 2 shows as 2.000000.
  Result<Shape> shape = read_strict_json<Shape>(body);
  if (!shape) return shape.error();
  std::string out = shape->name + "|" + shape->note.value_or("-") + "|" +
                    std::to_string(shape->level) + "|" + std::to_string(shape->offset) + "|" +
                    std::to_string(shape->weight) + "|" + (shape->required ? "req" : "opt") + "|" +
                    (shape->color ? (*shape->color == Color::kRed ? "red" : "dark_blue") : "-") + "|";
  // labels is a std::map, so keys print sorted: b, a, b gives a=1,b=3, the later b winning.
  for (const auto& [key, value] : shape->labels) out += key + "=" + value + ",";
  out += "|" + std::to_string(shape->tags.size());
  return out;
}

TEST(StrictJsonDecode, RecordRulesAndTexts) {
  struct Case {
    std::string_view body, want;
  };
  // Positions in the cases: a missing field is reported at the object's closing brace. A duplicate
  // is reported at the closing quote of its second key, byte 30 in the note case. A short array
  // fails at its ']', byte 26. Keys match case exactly, so "Name" leaves name missing. 5e3 is
  // named as the float 5000.0.
  const Case cases[] = {
      // Object form; unknown keys of any shape are skipped.
      {R"({"name":"a","level":255,"offset":-5,"weight":2,"required":true,"labels":{"b":"2","a":"1","b":"3"},"x":{"y":[1,{"z":null}]}})",
       "a|-|255|-5|2.000000|req|-|a=1,b=3,|0"},
      {R"({"name":"a","note":null,"level":0,"offset":0,"weight":1.5,"required":false,"color":{"dark_blue":null},"labels":{},"tags":["t"]})",
       "a|-|0|0|1.500000|opt|dark_blue||1"},
      // Array form: optional fields need their place; a defaulted one at the end may go.
      {R"(["a","n",1,2,3,true,"red",{}])", "a|n|1|2|3.000000|req|red||0"},
      {R"(["a","n",1,2,3,true,"red"])",
       "invalid length 7, expected struct Shape with 9 elements at line 1 column 26"},
      {R"(["a","n",1,2,3,true,"red",{},[], 5])", "trailing characters at line 1 column 34"},
      // Missing and repeated fields.
      {R"({"level":1})", "missing field `name` at line 1 column 11"},
      {R"({"name":"a","level":1,"offset":1,"weight":1,"labels":{}})",
       "missing field `required` at line 1 column 56"},
      {R"({"name":"a","note":null,"note":"b"})", "duplicate field `note` at line 1 column 30"},
      {"{\"name\":\"a\",\n \"name\" : \"b\"}", "duplicate field `name` at line 2 column 8"},
      {R"({"Name":"a"})", "missing field `name` at line 1 column 12"},
      // Types and ranges.
      {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":["a"]})", "invalid type: sequence, expected a string at line 1 column 8"},
      {R"({"name":"a","level":256})", "invalid value: integer `256`, expected u8 at line 1 column 23"},
      {R"({"name":"a","level":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 22"},
      {R"({"name":"a","level":2.0})", "invalid type: floating point `2.0`, expected u8 at line 1 column 23"},
      {R"({"name":"a","level":1,"offset":5e3})",
       "invalid type: floating point `5000.0`, expected i64 at line 1 column 34"},
      {R"({"name":"a","level":1,"offset":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 50"},
      {R"({"name":"a","level":1,"offset":1,"weight":"1"})",
       "invalid type: string \"1\", expected f64 at line 1 column 45"},
      {R"({"name":"a","level":1,"offset":1,"weight":1,"required":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 61"},
      {R"({"name":"a","labels":{"a":1}})", "invalid type: integer `1`, expected a string at line 1 column 27"},
      {R"("shape")", "invalid type: string \"shape\", expected struct Shape at line 1 column 7"},
      {R"(["a","n",1,2,3,true,"red",{}] x)", "trailing characters at line 1 column 31"},
      // Type errors come before text after the value.
      {R"({"name":"a"} [])", "missing field `level` at line 1 column 12"},
      // Unit enumerations.
      {R"({"name":"a","color":"Red"})",
       "unknown variant `Red`, expected `red` or `dark_blue` at line 1 column 25"},
      {R"({"name":"a","color":{"red":1}})", "invalid type: integer `1`, expected unit at line 1 column 28"},
      {R"({"name":"a","color":{"red":null,"x":null}})", "expected value at line 1 column 31"},
      {R"({"name":"a","color":{}})", "expected value at line 1 column 22"},
      {R"({"name":"a","color":7})", "expected value at line 1 column 21"},
  };
  // A color is read as the string "red" or as a one-key object whose value is null. An empty
  // object, a second key or a number gives "expected value".
  for (const Case& c : cases) EXPECT_EQ(shape_outcome(c.body), c.want) << c.body;
}

// An internally tagged union: a unit variant and a record variant.
struct Pet {
  // kind records which variant was read; name and age are filled only for kDog.
  enum class Kind { kNone, kDog } kind = Kind::kNone;
  std::string name;
  std::optional<int64_t> age;
};

// The tag is looked up by the key "type" and turned into an index into kTags: 0 is none, 1 is dog.
// The callback reads the dog's fields from the rest of the value.
JsonReadStatus read_json(const JsonIn& in, Pet& out) {
  static constexpr std::string_view kTags[] = {"none", "dog"};
  return read_json_tagged_enum(
      in, "internally tagged enum Pet", "type", kTags, [&out](size_t variant, const JsonIn& rest) {
        if (variant == 0) {
          out.kind = Pet::Kind::kNone;
          return JsonReadStatus();
        }
        out.kind = Pet::Kind::kDog;
        return read_json_record(rest, "struct variant Pet::Dog",
                                {json_field("name", out.name), json_field("age", out.age)});
      });
}

// A dog whose age is absent or null shows -1.
std::string pets_outcome(std::string_view body) {
  Result<std::vector<Pet>> pets = read_strict_json<std::vector<Pet>>(body);
  if (!pets) return pets.error();
  std::string out;
  for (const Pet& pet : *pets) {
    out += pet.kind == Pet::Kind::kNone ? "none;" : "dog:" + pet.name + ":" +
                                                        std::to_string(pet.age.value_or(-1)) + ";";
  }
  return out;
}

TEST(StrictJsonDecode, TaggedUnionReadsTheTagAnywhere) {
  struct Case {
    std::string_view body, want;
  };
  // The tag may come after the fields, and the array form takes the tag first, then the dog's two
  // fields by position.
  const Case cases[] = {
      {R"([{"name":"x","type":"none"},{"age":3,"name":"rex","type":"dog"},["dog","fido",null]])",
       "none;dog:rex:3;dog:fido:-1;"},
      {R"([{"name":"x"}])", "missing field `type` at line 1 column 13"},
      {R"([{"type":"dog","type":"dog"}])", "duplicate field `type` at line 1 column 21"},
      {R"([{"type":"cat"}])", "unknown variant `cat`, expected `none` or `dog` at line 1 column 14"},
      {R"([{"type":1}])", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
      // Errors inside the buffered variant take the list's position.
      {R"([{"type":"dog"}, {"type":"none"}])", "missing field `name` at line 1 column 17"},
      {R"([{"type":"dog","name":"a","age":4.0}])",
       "invalid type: floating point `4.0`, expected i64 at line 1 column 37"},
      {R"([{"type":"dog","name":"a","name":"b"}])", "duplicate field `name` at line 1 column 38"},
      {R"([["dog"]])", "invalid length 0, expected struct variant Pet::Dog with 2 elements at line 1 column 9"},
      {R"([["dog","a",1,2]])", "invalid length 3, expected 2 elements in sequence at line 1 column 17"},
      {R"(["dog"])", "invalid type: string \"dog\", expected internally tagged enum Pet at line 1 column 6"},
      {R"(null)", "invalid type: null, expected a sequence at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(pets_outcome(c.body), c.want) << c.body;
}

TEST(StrictJsonDecode, FoundValuesAreNamedLikeSerde) {
  struct Case {
    std::string_view json, want;
  };
  const Case cases[] = {
      {"true", "boolean `true`"},
      {"-7", "integer `-7`"},
      {"1e300", "floating point `1e300`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {"0.00001", "floating point `0.00001`"},
      {"1.5e-7", "floating point `1.5e-7`"},
      {"-0", "floating point `-0.0`"},
      {"123456789012345678", "integer `123456789012345678`"},
      {"\"a\\\"b\\n\\u0001中\"", "string \"a\\\"b\\n\\u{1}中\""},
      {"{}", "map"},
  };
  for (const Case& c : cases) {
    Result<StrictJsonValue> document = parse_strict_json(c.json);
    ASSERT_TRUE(document) << c.json;
    EXPECT_EQ(json_found_text(*document), c.want) << c.json;
  }
}

}  // namespace
}  // namespace tovimera
