#include "commands/bridge_message.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(DecodeBridgeRequest, SplitsTheCommandNameFromItsArguments) {
  Result<CommandRequest> request = decode_bridge_request(
      R"({"phone":"13800000000","cmd":"login","amount":5,"x":null,"amount":5.0})", "main");
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->name, "login");
  EXPECT_EQ(request->window_label, "main");
  EXPECT_FALSE(request->args.find("cmd").has_value());
  EXPECT_EQ(request->args.find("phone")->string(), "13800000000");
  // A repeated key gives its last value, as the page's own JSON would.
  EXPECT_EQ(request->args.find("amount")->source(), "5.0");
  EXPECT_FALSE(request->args.find("missing").has_value());
}

// Refusals say what is wrong: the reader's own error, with its place in the
// message, or what the message lacks.
TEST(DecodeBridgeRequest, RefusesMessagesThatAreNotCommandObjects) {
  const std::string kNotAnObject = "invalid command message: expected a JSON object";
  const std::string kNoName = "invalid command message: missing command name `cmd`";
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid command message: EOF while parsing a value at line 1 column 0"},
      {"[]", kNotAnObject},
      {"\"get_status\"", kNotAnObject},
      {"{\"cmd\":", "invalid command message: EOF while parsing a value at line 1 column 7"},
      {R"({"cmd":"get_status"} x)", "invalid command message: trailing characters at line 1 column 22"},
      {R"({"cmd":"recharge","amount":1e400})",
       "invalid command message: number out of range at line 1 column 32"},
      {R"({"cmd":"set_profile","profile":"\ud800"})",
       "invalid command message: unexpected end of hex escape at line 1 column 39"},
      {"{\"cmd\":\"set_profile\",\n\"profile\":\"\xff\"}",
       "invalid command message: invalid unicode code point at line 2 column 13"},
      {"{}", kNoName},
      {R"({"cmd":5})", kNoName},
      {R"({"Cmd":"login"})", kNoName},
  };
  for (const auto& [message, refusal] : cases) {
    Result<CommandRequest> request = decode_bridge_request(message, "main");
    ASSERT_FALSE(request.ok()) << message;
    EXPECT_EQ(request.error(), refusal) << message;
  }
}

// Nesting is no reason to refuse the message: only a parameter that reads a
// value too deep refuses it (see the command arguments).
TEST(DecodeBridgeRequest, AcceptsArgumentsNestedBeyondTheReadersLimit) {
  constexpr size_t kLevels = 100000;
  const std::string deep = std::string(kLevels, '[') + std::string(kLevels, ']');
  Result<CommandRequest> request =
      decode_bridge_request(R"({"cmd":"set_profile","profile":)" + deep + "}", "main");
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->name, "set_profile");
  EXPECT_EQ(request->args.find("profile")->source(), deep);
}

TEST(EncodeBridgeAnswer, ResolvesWithTheValueOrRejectsWithTheText) {
  EXPECT_EQ(encode_bridge_answer(Json{{"state", "Stopped"}, {"quota_remaining", nullptr}}),
            R"({"ok":true,"value":{"state":"Stopped","quota_remaining":null}})");
  EXPECT_EQ(encode_bridge_answer(Json(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_bridge_answer(Error{"请先登录 \"quoted\""}),
            R"({"ok":false,"error":"请先登录 \"quoted\""})");
  // Text that is not UTF-8 is replaced, never a reason to drop the answer.
  EXPECT_EQ(encode_bridge_answer(Error{"bad \xff byte"}), "{\"ok\":false,\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace tovimera
