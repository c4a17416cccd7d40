// The command table and its dispatcher against a stand-in application:
// every command with its keyed parameters, names found exactly, arguments
// read in order before anything runs, outcomes and faults answered.
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

#include "commands/bridge_message.h"
#include "support/page_requests.h"
#include "support/sandbox.h"
#include "updates/update_apply.h"
#include "updates/update_commands.h"

namespace tovimera {
namespace {

// Minimal AppHandle holding a default AppState and an EventSink built from nullptr, so the
// dispatcher and handlers can run without a started application.
class StandInApp : public AppHandle {
 public:
  AppState& state() override { return state_; }
  std::shared_ptr<EventSink> event_sink() override { return events_; }

 private:
  AppState state_;
  // Held in a shared_ptr so event_sink() can hand out shared ownership on each call.
  std::shared_ptr<EventSink> events_ = std::make_shared<EventSink>(nullptr);
};

// The request exactly as the page's message would carry it.
CommandRequest page_request(std::string_view message) {
  // Every request is decoded with the window label "main", the same path a real page message
  // takes.
  Result<CommandRequest> request = decode_bridge_request(message, "main");
  EXPECT_TRUE(request.ok()) << message;
  // On a decode failure the test is marked failed, but an empty CommandRequest is still returned
  // so the caller has something to dispatch.
  return request.ok() ? request.value() : CommandRequest{};
}

std::string answer_text(const Result<Json>& answer) {
  // Folds success and failure into one string so a case table compares one field: an answer [50.0]
  // dumps as "[50.0]", and an error gains the prefix "error: ".
  return answer.ok() ? answer->dump() : "error: " + answer.error();
}

Result<Json> dispatch_with(std::span<const CommandRow> table, const CommandRequest& request) {
  // A fresh app for each dispatch, so no state carries over between cases.
  StandInApp app;
  CommandContext context{app.state(), app};
  return dispatch(table, request, context);
}

// The real rows, each connected to an operation that answers with the
// arguments it was given, so what the dispatcher reads for every row shows.
std::vector<CommandRow> echoing_rows() {
  // The rows are copied, so replacing their operations leaves the shared command table untouched.
  std::vector<CommandRow> rows(command_table().begin(), command_table().end());
  for (CommandRow& row : rows) {
    // Each row gets the same body, which ignores the context and returns the received arguments as
    // a JSON array in parameter order; login with phone " 138 " and password "" answers [" 138
    // ",""].
    row.operation = [](CommandContext&, Arguments arguments) -> Result<Json> {
      Json values = Json::array();
      for (const ArgumentValue& value : arguments) {
        // Each ArgumentValue alternative is pushed as JSON, which is why a real 50 appears as 50.0
        // while a whole number stays an integer.
        std::visit([&](const auto& v) { values.push_back(v); }, value);
      }
      return values;
    };
  }
  return rows;
}

// Renders a row as "name(key: kind, ...)", for example "login(phone: text, password: text)".
std::string signature(const CommandRow& row) {
  std::string out = std::string(row.name) + "(";
  for (const Parameter& parameter : row.parameters) {
    // The separator is skipped only right after the opening parenthesis, that is, before the first
    // parameter.
    if (out.back() != '(') out += ", ";
    out += std::string(parameter.key) + ": ";
    switch (parameter.kind) {
      case ParameterKind::kText: out += "text"; break;
      case ParameterKind::kWholeNumber: out += "whole"; break;
      case ParameterKind::kRealNumber: out += "real"; break;
    }
  }
  return out + ")";
}

TEST(CommandTable, EveryCommandWithItsKeyedParametersInOrder) {
  std::vector<std::string> signatures;
  for (const CommandRow& row : command_table()) signatures.push_back(signature(row));
  // The list fixes the table's order, names, keys and kinds, so any reordering, added row or
  // renamed key fails here.
  EXPECT_EQ(signatures, (std::vector<std::string>{
                            "get_status()",
                            "send_sms_code(phone: text, scene: text)",
                            "register(phone: text, password: text, smsCode: text)",
                            "login(phone: text, password: text)",
                            "reset_password(phone: text, smsCode: text, newPassword: text)",
                            "change_password(oldPassword: text, smsCode: text, newPassword: text)",
                            "start()",
                            "stop()",
                            "recharge(amount: real)",
                            "refresh_account()",
                            "refresh_recharge(orderId: text)",
                            "redeem_invitation(code: text)",
                            "set_profile(profile: text)",
                            "check_update_manifest(source: text)",
                            "apply_update_manifest(source: text)",
                            "apply_codex_profile(profile: text)",
                            "apply_current_codex_profile()",
                            "apply_current_openclaw_profile()",
                            "apply_current_market_profile(appId: text)",
                            "apply_custom_openclaw_profile(providerId: text, model: text, "
                            "baseUrl: text, apiKey: text, apiMode: text)",
                            "apply_custom_market_profile(appId: text, providerId: text, "
                            "model: text, baseUrl: text, apiKey: text, protocol: text)",
                            "install_required_apps()",
                            "install_openclaw()",
                            "launch_openclaw()",
                            "launch_market_app(appId: text)",
                            "auto_maintain_profiles()",
                            "market_start_install(appId: text)",
                            "market_start_update(appId: text)",
                            "market_start_uninstall(appId: text)",
                            "market_tasks()",
                            "list_enterprise_identities()",
                            "open_enterprise_portal(enterpriseId: whole)",
                            "close_enterprise_portal(enterpriseCode: text)",
                            "list_enterprise_portal_windows()",
                            "check_app_update()",
                        }));
}

// Every command of the page reaches a body.
TEST(CommandTable, EveryCommandIsConnected) {
  std::vector<std::string_view> connected;
  for (const CommandRow& row : command_table()) {
    // Only rows whose operation is set are listed; because the list matches the full table, each
    // row has a body.
    if (row.operation) connected.push_back(row.name);
  }
  EXPECT_EQ(connected, (std::vector<std::string_view>{
                           "get_status",
                           "send_sms_code",
                           "register",
                           "login",
                           "reset_password",
                           "change_password",
                           "start",
                           "stop",
                           "recharge",
                           "refresh_account",
                           "refresh_recharge",
                           "redeem_invitation",
                           "set_profile",
                           "check_update_manifest",
                           "apply_update_manifest",
                           "apply_codex_profile",
                           "apply_current_codex_profile",
                           "apply_current_openclaw_profile",
                           "apply_current_market_profile",
                           "apply_custom_openclaw_profile",
                           "apply_custom_market_profile",
                           "install_required_apps",
                           "install_openclaw",
                           "launch_openclaw",
                           "launch_market_app",
                           "auto_maintain_profiles",
                           "market_start_install",
                           "market_start_update",
                           "market_start_uninstall",
                           "market_tasks",
                           "list_enterprise_identities",
                           "open_enterprise_portal",
                           "close_enterprise_portal",
                           "list_enterprise_portal_windows",
                           "check_app_update",
                       }));
}

// A row without a body answers as an unknown name, however well formed its
// arguments.
TEST(Dispatch, ARowWithoutItsBodyIsNotFound) {
  // Both arguments are well formed for their parameters, so the only cause left for the refusal is
  // the missing body.
  const CommandRow rows[] = {declared("pending", text("first"), whole_number("second"))};
  EXPECT_EQ(answer_text(dispatch_with(
                rows, page_request(R"({"cmd":"pending","first":"x","second":1})"))),
            "error: command pending not found");
}

// What the dispatcher reads from the page's message for each parameter
// kind, through the real rows' parameters: a JSON array of the values the
// operation received, or the refusal.
TEST(Dispatch, ArgumentsAreReadInOrderWithTheFirstFailureOnly) {
  struct Case {
    std::string_view message;
    std::string answer;
  };
  // Same format as the readers' refusal, with the "error: " prefix that answer_text adds.
  const auto refused = [](std::string_view key, std::string_view command, std::string_view reason) {
    return "error: invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
  };
  // Names match exactly: "Login" and "get_status " with a trailing space are both unknown. In the
  // reset_password case both smsCode and newPassword are wrong, but only smsCode is named, because
  // parameters are read in order (phone, smsCode, newPassword) and reading stops at the first
  // failure.
  const Case cases[] = {
      {R"({"cmd":"Login","phone":"1","password":"p"})", "error: command Login not found"},
      {R"({"cmd":"get_status "})", "error: command get_status  not found"},
      {R"({"cmd":"login","phone":"138"})",
       refused("password", "login", "command login missing required key password")},
      {R"({"cmd":"login","phone":5})",
       refused("phone", "login", "invalid type: integer `5`, expected a string")},
      {R"({"cmd":"login"})", refused("phone", "login", "command login missing required key phone")},
      {R"({"cmd":"login","Phone":"1","password":"p"})",
       refused("phone", "login", "command login missing required key phone")},
      // Parameter order, not the order of the message's keys.
      {R"({"cmd":"register","smsCode":7,"phone":"1"})",
       refused("password", "register", "command register missing required key password")},
      {R"({"cmd":"reset_password","newPassword":5,"smsCode":false,"phone":"1"})",
       refused("smsCode", "reset_password", "invalid type: boolean `false`, expected a string")},
      {R"({"cmd":"login","password":"","phone":" 138 ","extra":{}})", R"([" 138 ",""])"},
      {R"({"cmd":"set_profile","profile":null})",
       refused("profile", "set_profile", "invalid type: null, expected a string")},
      {R"({"cmd":"close_enterprise_portal","enterpriseCode":[]})",
       refused("enterpriseCode", "close_enterprise_portal", "invalid type: sequence, expected a string")},
      {R"({"cmd":"market_start_install","appId":{"id":"codex"}})",
       refused("appId", "market_start_install", "invalid type: map, expected a string")},
      // A real number takes any number, an integer as the nearest double.
      {R"({"cmd":"recharge","amount":true})",
       refused("amount", "recharge", "invalid type: boolean `true`, expected f64")},
      {R"({"cmd":"recharge","amount":"50"})",
       refused("amount", "recharge", "invalid type: string \"50\", expected f64")},
      {R"({"cmd":"recharge","amount":null})",
       refused("amount", "recharge", "invalid type: null, expected f64")},
      {R"({"cmd":"recharge","amount":50})", "[50.0]"},
      {R"({"cmd":"recharge","amount":0.1})", "[0.1]"},
      // 2^53 + 1 has no double of its own: the nearest is 2^53.
      {R"({"cmd":"recharge","amount":9007199254740993})", "[9.007199254740992e+15]"},
      // A whole number must be written as an integer within i64.
      {R"({"cmd":"open_enterprise_portal","enterpriseId":12.5})",
       refused("enterpriseId", "open_enterprise_portal",
               "invalid type: floating point `12.5`, expected i64")},
      {R"({"cmd":"open_enterprise_portal","enterpriseId":12.0})",
       refused("enterpriseId", "open_enterprise_portal",
               "invalid type: floating point `12.0`, expected i64")},
      {R"({"cmd":"open_enterprise_portal","enterpriseId":"7"})",
       refused("enterpriseId", "open_enterprise_portal", "invalid type: string \"7\", expected i64")},
      {R"({"cmd":"open_enterprise_portal","enterpriseId":9223372036854775808})",
       refused("enterpriseId", "open_enterprise_portal",
               "invalid value: integer `9223372036854775808`, expected i64")},
      {R"({"cmd":"open_enterprise_portal","enterpriseId":9223372036854775807})",
       "[9223372036854775807]"},
      {R"({"cmd":"open_enterprise_portal","enterpriseId":-9223372036854775808})",
       "[-9223372036854775808]"},
      {R"({"cmd":"open_enterprise_portal","enterpriseId":-3})", "[-3]"},
      // Keys that no parameter names are ignored.
      {R"({"cmd":"get_status","phone":1,"anything":[null]})", "[]"},
      {R"({"cmd":"check_app_update","source":5})", "[]"},
  };
  // Built once and reused; dispatch_with gives every case its own app.
  const std::vector<CommandRow> rows = echoing_rows();
  for (const Case& c : cases) {
    EXPECT_EQ(answer_text(dispatch_with(rows, page_request(c.message))), c.answer) << c.message;
  }
}

TEST(Dispatch, ARefusedArgumentRunsNothing) {
  // Static, so the captureless lambda, turned into a function pointer by the unary plus, can count
  // calls.
  static int runs = 0;
  // The body's parameters after the context, std::string and int64_t, line up in order with
  // text("first") and whole_number("second").
  const CommandRow rows[] = {routed(
      "pair", +[](CommandContext&, std::string, int64_t) -> Result<Json> {
        ++runs;
        return Json(nullptr);
      },
      text("first"), whole_number("second"))};
  // "second" is refused before the body is called, so runs stays at 0: every argument is read
  // before anything runs.
  EXPECT_EQ(answer_text(dispatch_with(rows, page_request(R"({"cmd":"pair","first":"a","second":1.5})"))),
            "error: invalid args `second` for command `pair`: invalid type: floating point `1.5`, "
            "expected i64");
  EXPECT_EQ(runs, 0);
  // A body answering Json(nullptr) dumps as "null", and the counter shows it ran exactly once.
  EXPECT_EQ(answer_text(dispatch_with(rows, page_request(R"({"cmd":"pair","first":"a","second":1})"))),
            "null");
  EXPECT_EQ(runs, 1);
}

// An unexpected fault inside a command must not unwind into the toolkit
// that delivered the request: the page gets its text.
TEST(Dispatch, AFaultInsideACommandIsAnsweredWithItsText) {
  // Three kinds of fault: a std::runtime_error carrying a message, a thrown int with no text, and
  // the JSON library's own out_of_range exception from at() on an empty array.
  const CommandRow rows[] = {
      routed(
          "explode", +[](CommandContext&, std::string what) -> Result<Json> {
            throw std::runtime_error(what);
          },
          text("what")),
      routed(
          "throw_number", +[](CommandContext&) -> Result<Json> { throw 7; }),
      routed(
          "index", +[](CommandContext&) -> Result<Json> { return Json::array().at(3); }),
  };
  // The exception's text is answered unchanged, non-ASCII included, with no added prefix.
  EXPECT_EQ(answer_text(dispatch_with(rows, page_request(R"({"cmd":"explode","what":"状态损坏"})"))),
            "error: 状态损坏");
  // A thrown value that is not an exception has no text, so the fixed "unknown panic" is answered.
  EXPECT_EQ(answer_text(dispatch_with(rows, page_request(R"({"cmd":"throw_number"})"))),
            "error: unknown panic");
  // The library exception's full message, code included, passes through as the error.
  EXPECT_EQ(answer_text(dispatch_with(rows, page_request(R"({"cmd":"index"})"))),
            "error: [json.exception.out_of_range.401] array index 3 is out of range");
}

// invoke_handler goes through the real table and bodies: with a default state the window list is
// empty, and the undeclared key "x" is ignored.
TEST(CommandTable, CommandsReachTheStateObjects) {
  StandInApp app;
  Result<Json> windows =
      invoke_handler(page_request(R"({"cmd":"list_enterprise_portal_windows","x":1})"), app);
  EXPECT_EQ(answer_text(windows), "[]");
}

// The handler's error is compared with a direct call to the same operation on the same path, so
// the handler must add no prefix and no rewording.
TEST(CommandTable, UpdateCommandsPassTheirOutcomeOnUnchanged) {
  StandInApp app;
  // The same text, unchanged, as the operation gives it; extra keys ignored.
  const std::string missing = (testing::sandbox().root() / "none" / "latest.json").string();
  const Json args = Json{{"source", missing}, {"unused", 1}};
  EXPECT_EQ(invoke_handler(testing::page_call("check_update_manifest", args), app).error(),
            check_update_manifest(missing).error());
  EXPECT_EQ(invoke_handler(testing::page_call("apply_update_manifest", args), app).error(),
            apply_update_manifest(missing).error());

  // With the manifest URL variable holding only spaces and a tab, check_app_update treats the
  // source as absent; its row declares no parameters, so the page's "source" key plays no part.
  testing::set_env("TOVIMERA_UPDATE_MANIFEST_URL", " \t ");
  EXPECT_EQ(invoke_handler(testing::page_call("check_app_update", Json{{"source", 5}}), app).error(),
            "update manifest source is required");
}

}  // namespace
}  // namespace tovimera
