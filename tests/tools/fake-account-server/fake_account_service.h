// A stand-in for the maker's account service on a loopback port, built on
// cpp-httplib. Every endpoint answers like a working service (a signed-in
// personal account, a pending then paid order, a demo enterprise, an SSO
// grant); a test or a script replaces the reply of any endpoint. Requests are
// recorded in the order they arrive.
//
// It serves POST <base>/<endpoint> with <base> "/api/tovimera", and
// "/api/enterprise/sso/issue", where the client asks for single sign-on. The
// SSO grant's address is its own page GET "/sso", a small stand-in for an
// enterprise portal (not recorded among the requests).
#ifndef TOVIMERA_TESTS_TOOLS_FAKE_ACCOUNT_SERVER_FAKE_ACCOUNT_SERVICE_H_
#define TOVIMERA_TESTS_TOOLS_FAKE_ACCOUNT_SERVER_FAKE_ACCOUNT_SERVICE_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tovimera::testing {

// A reply put in place of an endpoint's usual answer.
struct CannedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool chunked = false;  // send the body with chunked transfer coding
  std::chrono::milliseconds delay{0};  // wait before answering
};

struct RecordedRequest {
  std::string endpoint;       // "login", "enterprise/sso/issue", ...
  std::string path;           // the whole request path
  std::string authorization;  // the Authorization header, empty when none
  std::string body;
};

class FakeAccountService {
 public:
  // Listens on 127.0.0.1:`port`; 0 picks a free port. Aborts when it cannot.
  explicit FakeAccountService(uint16_t port = 0);
  ~FakeAccountService();
  FakeAccountService(const FakeAccountService&) = delete;
  FakeAccountService& operator=(const FakeAccountService&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>/api/tovimera"
  std::string base_url() const;

  // Answers `endpoint` (as "recharge/status") with `reply` from now on.
  void set_reply(const std::string& endpoint, CannedReply reply);
  // Reads replies from a JSON object keyed by endpoint; each value holds
  // "status", "body" (text) or "json" (any value, sent compact), "chunked"
  // and "delay_ms", all optional. Gives an error text, empty on success.
  std::string load_script(const std::string& script_json);

  std::vector<RecordedRequest> requests() const;
  // Calls `observer` with every request as it arrives, before it is answered.
  void on_request(std::function<void(const RecordedRequest&)> observer);

 private:
  // Records the request and gives its reply.
  CannedReply answer(RecordedRequest request);

  std::unique_ptr<httplib::Server> server_;
  uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, CannedReply> replies_;
  std::vector<RecordedRequest> requests_;
  std::function<void(const RecordedRequest&)> observer_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_TOOLS_FAKE_ACCOUNT_SERVER_FAKE_ACCOUNT_SERVICE_H_
