#include "fake-account-server/fake_account_service.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace tovimera::testing {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kToken = "fake-session-token";
constexpr const char* kPortalPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Fake enterprise portal</title>"
    "</head><body><h1 id=\"portal\">Fake enterprise portal</h1></body></html>";

// Whole seconds since the epoch from the system clock; the replies use it for effective times and
// expiries.
uint64_t now_secs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

// Gives the fallback when the key is missing or not a string; {"phone": 123} gives "13900001111".
std::string text_or(const Json& request, const char* key, const std::string& fallback) {
  const auto found = request.find(key);
  return found != request.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// The account as a plain reply of the register, login, password, plan and
// status endpoints.
Json account_reply(const Json& request) {
  // Only phone and plan follow the request, and the session expires 3600 seconds after the reply
  // is built.
  Json reply;
  reply["user_id"] = "tov_user_fake";
  reply["phone"] = text_or(request, "phone", "13900001111");
  reply["account_kind"] = "personal";
  reply["enterprise_id"] = nullptr;
  reply["plan"] = text_or(request, "plan", "free");
  reply["quota_remaining"] = 5000000;
  reply["session_token"] = kToken;
  reply["session_expires_at"] = now_secs() + 3600;
  reply["api_credential_level"] = 1;
  reply["effective_at"] = now_secs();
  reply["available_identities"] = Json::array({Json{{"type", "individual"}}});
  return reply;
}

Json demo_enterprise_context() {
  return Json{{"enterprise", {{"id", 7}, {"code", "FAKECORP"}, {"name", "Fake Corp"}}},
              {"department", nullptr},
              {"role", "member"}};
}

// The usual answer of a working service for `endpoint`.
Json default_reply(const std::string& endpoint, const Json& request, uint16_t port) {
  if (endpoint == "sms/send") return Json{{"success", true}};
  if (endpoint == "recharge") {
    Json reply = account_reply(request);
    // A missing paid_amount gives 0.0, and expected_quota drops the fraction, so 12.9 gives 12.
    const double amount = request.value("paid_amount", 0.0);
    reply["order_id"] = "fake_order_1";
    reply["status"] = "pending";
    reply["credited_quota"] = 0;
    reply["expected_quota"] = static_cast<int64_t>(amount);
    reply["paid_amount"] = amount;
    reply["paid_currency"] = "CNY";
    reply["payment_url"] = "http://127.0.0.1:" + std::to_string(port) + "/pay/fake_order_1";
    reply["payment_params"] = Json{{"order_id", "fake_order_1"}};
    return reply;
  }
  if (endpoint == "recharge/status") {
    Json reply = account_reply(request);
    reply["order_id"] = text_or(request, "order_id", "fake_order_1");
    reply["status"] = "success";
    reply["credited_quota"] = 100;
    reply["paid_amount"] = 100.0;
    reply["paid_currency"] = "CNY";
    return reply;
  }
  if (endpoint == "membership/redeem") {
    return Json{{"success", true}, {"data", {{"enterprise_context", demo_enterprise_context()}}}};
  }
  if (endpoint == "enterprise/sso/issue") {
    // A missing enterprise_id gives 0, so the token becomes "fake-sso-0".
    const int64_t id = request.value("enterprise_id", int64_t{0});
    // Milliseconds 300000 ahead: at second 100 this gives 100000 + 300000 = 400000.
    const uint64_t expires = now_secs() * 1000 + 300000;
    return Json{{"success", true},
                {"data",
                 {{"sso_url", "http://127.0.0.1:" + std::to_string(port) +
                                  "/sso?token=fake-sso-" + std::to_string(id)},
                  {"sso_token", "fake-sso-" + std::to_string(id)},
                  {"expires_at_unix_ms", expires}}}};
  }
  return account_reply(request);
}

}  // namespace

FakeAccountService::FakeAccountService(uint16_t port) : server_(std::make_unique<httplib::Server>()) {
  const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    // matches[2] is the route's second capture, the text after the optional "tovimera/". Both
    // /api/tovimera/login and /api/login record "login", and /api/enterprise/sso/issue records
    // "enterprise/sso/issue".
    const CannedReply reply = answer({request.matches[2], request.path,
                                      request.get_header_value("Authorization"), request.body});
    // The delay sleeps on the thread that handles this request, before any status or body is set.
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    response.status = reply.status;
    if (!reply.chunked) {
      response.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    response.set_chunked_content_provider(
        reply.content_type, [body = reply.body](size_t, httplib::DataSink& sink) {
          // Two chunks, so a client must really join them.
          const size_t half = body.size() / 2;
          // half is size/2, so a 5-byte body goes as 2 then 3 bytes. A 1-byte body goes only
          // through the second write, and an empty body sends no chunk before done().
          if (half > 0) sink.write(body.data(), half);
          if (body.size() > half) sink.write(body.data() + half, body.size() - half);
          sink.done();
          return true;
        });
  };
  server_->Post(R"(/api/(tovimera/)?(.+))", handle);
  server_->Get("/sso", [](const httplib::Request&, httplib::Response& response) {
    // A browser would keep the connection open, and stopping the service
    // would then wait for its keep-alive time.
    response.set_header("Connection", "close");
    response.set_content(kPortalPage, "text/html; charset=utf-8");
  });
  // Port 0 lets bind_to_any_port choose and return the port. An explicit port maps success to that
  // port and failure to -1, so one check below covers both.
  const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                              : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "fake account service: cannot listen on 127.0.0.1:%u\n", port);
    std::abort();
  }
  port_ = static_cast<uint16_t>(bound);
  // The socket already listens: connections wait in its queue until the
  // thread accepts them.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeAccountService::~FakeAccountService() {
  // A stop that comes before the accept loop has started would be lost.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // stop ends the accept loop, and join waits for listen_after_bind to return.
  server_->stop();
  thread_.join();
}

std::string FakeAccountService::base_url() const {
  // Endpoints reached through /api/ without "tovimera/", such as /api/enterprise/sso/issue, are
  // not under this base.
  return "http://127.0.0.1:" + std::to_string(port_) + "/api/tovimera";
}

void FakeAccountService::set_reply(const std::string& endpoint, CannedReply reply) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier reply for the endpoint; it affects only requests answered after this.
  replies_[endpoint] = std::move(reply);
}

std::string FakeAccountService::load_script(const std::string& script_json) {
  // Parsing with exceptions off turns bad JSON into a non-object value, which the next check
  // reports. Each entry is stored as soon as it is read, so entries read before a bad one stay
  // set.
  const Json script = Json::parse(script_json, nullptr, false);
  if (!script.is_object()) return "the script must be a JSON object keyed by endpoint";
  for (const auto& [endpoint, entry] : script.items()) {
    if (!entry.is_object()) return "the reply of " + endpoint + " must be an object";
    CannedReply reply;
    reply.status = entry.value("status", 200);
    // "json" takes precedence over "body" and is sent as compact text.
    if (entry.contains("json")) {
      reply.body = entry["json"].dump();
    } else {
      reply.body = entry.value("body", "");
    }
    reply.content_type = entry.value("content_type", "application/json");
    reply.chunked = entry.value("chunked", false);
    reply.delay = std::chrono::milliseconds(entry.value("delay_ms", 0));
    set_reply(endpoint, std::move(reply));
  }
  return "";
}

std::vector<RecordedRequest> FakeAccountService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeAccountService::on_request(std::function<void(const RecordedRequest&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

CannedReply FakeAccountService::answer(RecordedRequest request) {
  std::lock_guard lock(mutex_);
  // Parsed with exceptions off; an unparsable or non-object body leads to an empty object for the
  // defaults below.
  const Json body = Json::parse(request.body, nullptr, false);
  // Copied because the request is moved into requests_ before the lookup.
  const std::string endpoint = request.endpoint;
  // The observer runs while mutex_ is held, so it must not call this class's locking methods.
  if (observer_) observer_(request);
  requests_.push_back(std::move(request));
  if (const auto canned = replies_.find(endpoint); canned != replies_.end()) return canned->second;
  CannedReply reply;
  reply.body = default_reply(endpoint, body.is_object() ? body : Json::object(), port_).dump();
  return reply;
}

}  // namespace tovimera::testing
