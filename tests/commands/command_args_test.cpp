/*
 * Checks the three argument readers against requests built with testing::page_call, comparing each
 * refusal to text rebuilt by the local refusal helper. Each reader looks up one key in the
 * request's arguments and either returns the converted value or an error naming the key, the
 * command and the reason. Whole numbers must be JSON integers within int64, real numbers accept
 * any JSON number, and text comes back byte for byte. The nesting test decodes whole bridge
 * messages, so refusals carry a line and column from the caller's message.
 */
#include "commands/command_args.h"

#include <gtest/gtest.h>

#include <limits>

#include "commands/bridge_message.h"
#include "support/page_requests.h"

namespace tovimera {
namespace {

// Wraps testing::page_call so each test names the command and its argument object in one call.
CommandRequest request(std::string name, Json args) {
  return testing::page_call(name, args);
}

// Rebuilds the readers' refusal format: key and command in backticks, then the reason after a
// colon; refusal("phone", "login", "x") gives "invalid args `phone` for command `login`: x".
std::string refusal(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

TEST(CommandArgs, WholeNumbersAreIntegersWithinI64) {
  const auto whole = [](Json value) {
    return whole_number_argument(request("open_enterprise_portal", Json{{"enterpriseId", value}}),
                                 "enterpriseId");
  };
  EXPECT_EQ(*whole(-3), -3);
  EXPECT_EQ(*whole(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(*whole(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min());
  // A fractional value is a type refusal, even though the key is present and numeric.
  EXPECT_EQ(whole(12.5).error(), refusal("enterpriseId", "open_enterprise_portal",
                                         "invalid type: floating point `12.5`, expected i64"));
  // This value is one past the int64 maximum: its type is right, so the refusal is "invalid value"
  // rather than "invalid type".
  EXPECT_EQ(whole(uint64_t{9223372036854775808u}).error(),
            refusal("enterpriseId", "open_enterprise_portal",
                    "invalid value: integer `9223372036854775808`, expected i64"));
  // A numeric string is not converted; only a JSON integer counts.
  EXPECT_EQ(whole("7").error(), refusal("enterpriseId", "open_enterprise_portal",
                                        "invalid type: string \"7\", expected i64"));
}

TEST(CommandArgs, RealNumbersTakeAnyNumber) {
  const auto real = [](Json value) {
    return real_number_argument(request("recharge", Json{{"amount", value}}), "amount");
  };
  // An integer is accepted and read as the equal double.
  EXPECT_EQ(*real(50), 50.0);
  EXPECT_EQ(*real(0.25), 0.25);
  EXPECT_EQ(real(true).error(),
            refusal("amount", "recharge", "invalid type: boolean `true`, expected f64"));
  EXPECT_EQ(real("50").error(),
            refusal("amount", "recharge", "invalid type: string \"50\", expected f64"));
}

TEST(CommandArgs, TextIsTakenUnchangedAndEveryKeyIsRequired) {
  // The extra key does not disturb reading, and the surrounding spaces of " 138 " are kept.
  const CommandRequest login = request("login", Json{{"phone", " 138 "}, {"extra", 1}});
  EXPECT_EQ(*text_argument(login, "phone"), " 138 ");
  // An empty string is a present value, not a missing key.
  EXPECT_EQ(*text_argument(request("login", Json{{"phone", ""}}), "phone"), "");
  EXPECT_EQ(text_argument(login, "password").error(),
            refusal("password", "login", "command login missing required key password"));
}

// A value a parameter reads is checked where the caller wrote it, with the
// reader's nesting limit counted from the value: the refusal names the key
// and the place in the caller's message. Other keys are never walked.
TEST(CommandArgs, ArgumentsNestedTooDeeplyAreRefusedWhereTheCallerWroteThem) {
  // Column 139 is the 11 characters of ` "profile":` plus 128 opening brackets. Reading stops at
  // the 128th bracket whatever the total depth, and the equally deep "other" key raises nothing
  // because only the read key is walked.
  for (const size_t levels : {size_t{128}, size_t{200}, size_t{50000}, size_t{1000000}}) {
    const std::string deep = std::string(levels, '[') + std::string(levels, ']');
    Result<CommandRequest> request = decode_bridge_request(
        "{\"cmd\":\"set_profile\",\n \"other\":" + deep + ",\n \"profile\":" + deep + "}", "main");
    ASSERT_TRUE(request.ok()) << request.error();
    EXPECT_EQ(text_argument(*request, "profile").error(),
              refusal("profile", "set_profile", "recursion limit exceeded at line 3 column 139"))
        << levels;
  }
  // 127 levels pass the depth check, so the refusal is an ordinary type refusal; the 500-level
  // "other" key is never read.
  const std::string allowed = std::string(127, '[') + std::string(127, ']');
  Result<CommandRequest> request = decode_bridge_request(
      R"({"cmd":"set_profile","profile":)" + allowed + R"(,"other":)" + std::string(500, '[') +
          std::string(500, ']') + "}",
      "main");
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(text_argument(*request, "profile").error(),
            refusal("profile", "set_profile", "invalid type: sequence, expected a string"));
}

}  // namespace
}  // namespace tovimera
