#include "commands/bridge_message.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(DecodeBridgeRequest, SplitsTheCommandNameFromItsArguments) {
  Result<CommandRequest> request =
      decode_bridge_request(R"({"phone":"13800000000","cmd":"login","amount":5,"x":null})", "main");
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->name, "login");
  EXPECT_EQ(request->window_label, "main");
  EXPECT_EQ(request->args.dump(), R"({"phone":"13800000000","amount":5,"x":null})");
  EXPECT_TRUE(request->args["amount"].is_number_integer());
}

TEST(DecodeBridgeRequest, RefusesMessagesWithoutACommandName) {
  constexpr std::string_view kNotAnObject = "invalid command message: expected a JSON object";
  constexpr std::string_view kNoName = "invalid command message: missing command name `cmd`";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", kNotAnObject},         {"[]", kNotAnObject},
      {"\"get_status\"", kNotAnObject}, {"{\"cmd\":", kNotAnObject},
      {"{}", kNoName},            {R"({"cmd":5})", kNoName},
      {R"({"Cmd":"login"})", kNoName},
  };
  for (const auto& [message, refusal] : cases) {
    Result<CommandRequest> request = decode_bridge_request(message, "main");
    ASSERT_FALSE(request.ok()) << message;
    EXPECT_EQ(request.error(), refusal) << message;
  }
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
