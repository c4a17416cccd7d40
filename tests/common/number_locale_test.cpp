// GTK sets the process locale from the environment, and a German one makes
// printf write 1.5 as "1,5" and strtod stop at the ".". The system's number
// texts and its JSON, written and read, must not follow it.
#include <gtest/gtest.h>

#include <clocale>

#include "common/decimal_text.h"
#include "common/json_record.h"
#include "common/json_text.h"
#include "common/json_writer.h"
#include "common/strict_json_decode.h"
#include "support/sandbox_locale.h"

namespace tovimera {
namespace {

using testing::SandboxLocale;

TEST(NumberLocale, TextsAndJsonKeepTheDecimalPointUnderACommaLocale) {
  SandboxLocale german;
  if (german.localedef_missing()) GTEST_SKIP() << SandboxLocale::kMissingText;
  ASSERT_EQ(german.failure(), "");
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  EXPECT_EQ(fixed_decimal_text(1.4305, 1), "1.4");
  EXPECT_EQ(plain_decimal_text(12.5), "12.5");
  EXPECT_EQ(plain_decimal_text(0.0000001), "0.0000001");
  EXPECT_EQ(serde_float_text(5000.0), "5000.0");
  EXPECT_EQ(serde_float_text(-2.5e-8), "-2.5e-8");

  // Written: nlohmann's writer has digit code of its own.
  const Json record = {{"amount", 12.5}, {"quota", json_number(0.1)}, {"tiny", 1.5e-300}};
  EXPECT_EQ(json_text(record, -1, Json::error_handler_t::strict),
            R"({"amount":12.5,"quota":0.1,"tiny":1.5e-300})");
  EXPECT_EQ(record.dump(), R"({"amount":12.5,"quota":0.1,"tiny":1.5e-300})");

  // Read: page messages through nlohmann, other tools' files, the strict reader.
  const Json message = Json::parse(R"({"amount": 12.5, "small": 2.5e-3})");
  EXPECT_EQ(message["amount"].get<double>(), 12.5);
  EXPECT_EQ(message["small"].get<double>(), 2.5e-3);
  EXPECT_EQ(parse_json_text("[0.75]").value().at(0).get<double>(), 0.75);
  EXPECT_EQ(read_strict_json<double>("-1.25e2").value(), -125.0);
  EXPECT_EQ(read_strict_json<std::string>("1.5").error(),
            "invalid type: floating point `1.5`, expected a string at line 1 column 3");
}

}  // namespace
}  // namespace tovimera
