/*
 * Checks the canonical JSON writer that signing relies on: keys sorted by raw bytes at every
 * depth, minimal escaping, numbers printed as the JSON writer prints them, and a signing payload
 * that is the manifest object minus its signature.
 */
#include "updates/canonical_json.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(CanonicalJson, SortsKeysByUnsignedBytesAtEveryLevel) {
  Json value = Json::object();
  value["b"] = 1;
  value["a"] = Json::array({Json{{"z", true}, {"y", nullptr}}, Json::object(), Json::array()});
  // Upper-case B (0x42) sorts before lower-case a (0x61), and "ab" sorts before "abc" because a
  // prefix comes first.
  value["B"] = Json{{"abc", 2}, {"ab", 3}};
  value["\xc3\xa9"] = "e-acute";  // above every ASCII key
  EXPECT_EQ(canonical_json(value).value(),
            "{\"B\":{\"ab\":3,\"abc\":2},\"a\":[{\"y\":null,\"z\":true},{},[]],\"b\":1,"
            "\"\xc3\xa9\":\"e-acute\"}");
}

TEST(CanonicalJson, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  const Json value = std::string("\t\x1f\"\\/\x7f\xe6\x89\x98\b\f\n\r\x01");
  EXPECT_EQ(canonical_json(value).value(),
            "\"\\t\\u001f\\\"\\\\/\x7f\xe6\x89\x98\\b\\f\\n\\r\\u0001\"");
}

TEST(CanonicalJson, WritesNumbersAsTheJsonWriterDoes) {
  // The largest uint64 stays exact, and 1e300 is written with an explicit plus sign.
  const Json value = Json::array({-12, 0, 18446744073709551615ull, 1.5, 0.1, 1e300});
  EXPECT_EQ(canonical_json(value).value(), "[-12,0,18446744073709551615,1.5,0.1,1e+300]");
}

TEST(SigningPayload, DropsTheSignatureAndRefusesNonObjects) {
  const Json manifest = {{"version", "1"}, {"signature", "c2ln"}, {"modules", Json::array()}};
  EXPECT_EQ(signing_payload(manifest).value(), "{\"modules\":[],\"version\":\"1\"}");
  EXPECT_EQ(signing_payload(Json::array()).error(), "manifest root must be object");
  EXPECT_EQ(signing_payload("text").error(), "manifest root must be object");
}

}  // namespace
}  // namespace tovimera
