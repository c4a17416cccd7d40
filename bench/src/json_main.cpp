// Reads a 16 MiB realistic account reply and a 16 MiB padded one with the
// strict reader and with nlohmann::json::parse. Prints each body's times and
// the strict reader's extra peak memory, then "json peak ratio P" (the larger
// extra peak over the body size) and last "json ratio R" (our total time over
// nlohmann's, best of several runs each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "account/gateway_records.h"
#include "support/peak_memory.h"

namespace {

constexpr size_t kBodyBytes = 16 * 1024 * 1024 - 4096;

constexpr std::string_view kRequired =
    R"("user_id":"u-20261214-0001","phone":"13800000000","account_kind":"enterprise_admin",)"
    R"("enterprise_id":"42","plan":"max","quota_remaining":987654321,)"
    R"("session_token":"tok_3c7d9e1f2a4b6c8d0e1f2a3b4c5d6e7f","session_expires_at":1797000000,)"
    R"("api_credential_level":3,"order_id":"o-1","status":"pending","paid_amount":128.5,)"
    R"("paid_currency":"CNY","payment_url":"http://127.0.0.1/pay?o=1","effective_at":1796000000,)"
    R"("enterprise_context":{"enterprise":{"id":42,"code":"ACME","name":"艾克米科技"},)"
    R"("department":{"id":7,"name":"研发部"},"role":"owner"},)"
    R"("payment_params":{"app_id":"wx0001","nonce":"a1b2c3","sign":"\u7b7e\u540d"})";

// What a large enterprise account's reply looks like: many administrator
// identities with brand texts, escapes and fields this build does not know.
std::string realistic_reply() {
  std::string body = "{" + std::string(kRequired) + ",\"available_identities\":[";
  for (int i = 0; body.size() < kBodyBytes - 1024; ++i) {
    if (i > 0) body += ",";
    const std::string n = std::to_string(i);
    body += R"({"type":"enterprise_admin","enterprise_id":)" + n +
            R"(,"enterprise_code":"ENT-)" + n + R"(","enterprise_display_name":"托米拉企业 )" + n +
            R"( \"总部\"","role":"admin","brand_logo_url":"http://127.0.0.1/logo/)" + n +
            R"(.png","brand_login_title":"欢迎\n使用","brand_color":"#1a2b3c",)"
            R"("created_at":"2026-12-14T10:00:00Z","seats":{"used":12,"total":50,"ratio":0.24},)"
            R"("tags":["a","b",null,true,-1.5e3]})";
  }
  return body + "]}";
}

// Padding the record ignores: {<fields>,"x":[0,0,...]}.
std::string padded_reply() {
  std::string body = "{" + std::string(kRequired) + ",\"x\":[0";
  while (body.size() < kBodyBytes - 8) body += ",0";
  return body + "]}";
}

double best_seconds(const std::function<void()>& work) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  struct Body {
    const char* name;
    std::string text;
  };
  const Body bodies[] = {{"realistic", realistic_reply()}, {"padded", padded_reply()}};
  double ours_total = 0;
  double theirs_total = 0;
  double peak_ratio = 0;
  for (const Body& body : bodies) {
    size_t identities = 0;
    const double ours = best_seconds([&] {
      tovimera::Result<tovimera::GatewayResponse> reply =
          tovimera::GatewayResponse::from_json(body.text);
      if (!reply) std::fprintf(stderr, "%s: %s\n", body.name, reply.error().c_str());
      identities = reply ? reply->available_identities.size() : 0;
    });
    const double theirs = best_seconds([&] { nlohmann::json parsed = nlohmann::json::parse(body.text); });
    const std::optional<uint64_t> extra = tovimera::testing::extra_peak_memory(
        [&] { (void)tovimera::GatewayResponse::from_json(body.text); });
    if (!extra) {
      std::fprintf(stderr, "cannot measure peak memory\n");
      return 1;
    }
    const double ratio = static_cast<double>(*extra) / static_cast<double>(body.text.size());
    peak_ratio = std::max(peak_ratio, ratio);
    ours_total += ours;
    theirs_total += theirs;
    std::printf("%s: %zu bytes, %zu identities, ours %.4fs nlohmann %.4fs, extra peak %.2f MiB\n",
                body.name, body.text.size(), identities, ours, theirs,
                static_cast<double>(*extra) / (1024 * 1024));
  }
  std::printf("json peak ratio %.3f\n", peak_ratio);
  std::printf("json ratio %.3f\n", ours_total / theirs_total);
  return 0;
}
