// The fake account service, in process and as the standalone program that
// page and end-to-end tests start.
#include "fake-account-server/fake_account_service.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "account/gateway_http.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::CannedReply;
using testing::FakeAccountService;
using Json = nlohmann::ordered_json;

// Folds a result into one string, "ok:" plus the value or "error:" plus the message, so one
// EXPECT_EQ checks both the outcome and its text.
std::string text_of(const Result<std::string>& result) {
  return result.ok() ? "ok:" + *result : "error:" + result.error();
}

// The in-process service gives its default reply for each endpoint until set_reply replaces one,
// and it records every request in arrival order whatever reply it got.
TEST(FakeAccountService, AnswersLikeAWorkingServiceUntilAReplyIsReplaced) {
  FakeAccountService service;
  Result<std::string> login =
      post_json(service.base_url() + "/login", R"({"phone":"13900001111","plan":"pro"})", "tok");
  ASSERT_TRUE(login.ok()) << login.error();
  const Json account = Json::parse(*login);
  EXPECT_EQ(account["plan"], "pro");
  EXPECT_EQ(account["session_token"], "fake-session-token");

  // This address is built from port() with its own path: the endpoint recorded for it is checked
  // below as "enterprise/sso/issue", while the login under base_url() records just "login".
  Result<std::string> sso = post_json(
      "http://127.0.0.1:" + std::to_string(service.port()) + "/api/enterprise/sso/issue",
      R"({"enterprise_id":42})", "tok");
  ASSERT_TRUE(sso.ok()) << sso.error();
  EXPECT_EQ(Json::parse(*sso)["data"]["sso_token"], "fake-sso-42");

  // A 503 with a plain-text body reaches post_json as an error that quotes both the status and the
  // body, "HTTP 503: down".
  service.set_reply("status", CannedReply{.status = 503, .body = "down"});
  EXPECT_EQ(text_of(post_json(service.base_url() + "/status", "{}", "tok")), "error:HTTP 503: down");
  // The same JSON sent chunked must decode to exactly the body text, so the client sees no chunk
  // framing.
  service.set_reply("status", CannedReply{.body = R"({"success":true})", .chunked = true});
  EXPECT_EQ(text_of(post_json(service.base_url() + "/status", "{}", "tok")),
            R"(ok:{"success":true})");

  // Four requests in order: login, sso issue, then the two /status posts. Index 2 is the first
  // /status post, whose body was "{}".
  const std::vector<testing::RecordedRequest> requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].endpoint, "login");
  EXPECT_EQ(requests[0].authorization, "Bearer tok");
  EXPECT_EQ(requests[1].endpoint, "enterprise/sso/issue");
  EXPECT_EQ(requests[1].path, "/api/enterprise/sso/issue");
  EXPECT_EQ(requests[2].body, "{}");
}

// The script replaces only the login reply. The port file tells the test where the server listens,
// and the log gets one JSON line per request.
TEST(FakeAccountServer, RunsAsAProgramWithAScriptAndARequestLog) {
  const auto root = testing::sandbox().root();
  testing::write_file(root / "script.json",
                      R"({"login": {"status": 401, "json": {"success": false, "message": "no"}}})");
  Result<ChildProcess> server = ChildProcess::spawn(
      {.command = {TOVIMERA_FAKE_ACCOUNT_SERVER, "--script", (root / "script.json").string(),
                   "--port-file", (root / "port").string(), "--log", (root / "log.jsonl").string()}});
  ASSERT_TRUE(server.ok()) << server.error();
  // The port file is written whole once the server listens.
  ASSERT_TRUE(testing::eventually([&] { return std::filesystem::exists(root / "port"); }))
      << "the fake service never wrote its port";
  const std::string port = testing::read_file(root / "port");
  ASSERT_FALSE(port.empty());
  // Only the text before the first newline is the port; when there is no newline, find gives npos
  // and substr keeps the whole string.
  const std::string base = "http://127.0.0.1:" + port.substr(0, port.find('\n')) + "/api/tovimera";

  // The scripted 401 comes back with its json object written compactly as the body, which
  // post_json quotes after the status.
  EXPECT_EQ(text_of(post_json(base + "/login", "{}", std::nullopt)),
            R"(error:HTTP 401: {"success":false,"message":"no"})");
  // sms/send is not in the script, so the server answers with its default {"success":true}.
  Result<std::string> sms = post_json(base + "/sms/send", R"({"phone":"1"})", std::nullopt);
  EXPECT_EQ(text_of(sms), R"(ok:{"success":true})");

  // The log is read only after the process has been terminated and waited for.
  ASSERT_TRUE(server->terminate(0).ok());
  ASSERT_TRUE(server->wait().ok());
  const std::string log = testing::read_file(root / "log.jsonl");
  // Each line keeps the key order endpoint, path, authorization, body. A request without a token
  // logs an empty authorization, and the body is stored as an escaped JSON string.
  EXPECT_EQ(log,
            R"({"endpoint":"login","path":"/api/tovimera/login","authorization":"","body":"{}"})"
            "\n"
            R"({"endpoint":"sms/send","path":"/api/tovimera/sms/send","authorization":"","body":"{\"phone\":\"1\"}"})"
            "\n");
}

}  // namespace
}  // namespace tovimera
