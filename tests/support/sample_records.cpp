/*
 * Builds the sample records whose JSON forms sample_records.h spells out, each by setting fields
 * on a default record or by aggregate initialisation. The values reach edge cases of the writer:
 * non-ASCII paths and messages, hashes that differ only in letter case, integers at their type's
 * limits, a count above 2^53 and a NaN amount. Each function returns a new record, so a test may
 * change one without affecting another.
 */
#include "support/sample_records.h"

#include <limits>

namespace tovimera::testing {
namespace {

// The receipt's paid amount, which the expected receipt text writes as null.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

ManagedAppBundleStatus full_bundle() {
  ManagedAppBundleStatus b;
  b.app_id = "claude_code";
  b.display_name = "Claude Code";
  b.bundle_kind = "executable";
  b.required = true;
  b.enabled = true;
  b.version = "2.1.177";
  b.install_dir = "/h/装/cc";
  b.executable_path = "/h/装/cc/2.1.177/claude.exe";
  b.source_path = "http://127.0.0.1:9999/downloads/tovimera-bundles/claude.exe";
  // The two hashes differ only in case. The expected text keeps each exactly as given.
  b.expected_sha256 = "AB";
  b.actual_sha256 = "ab";
  b.prepared = b.deployed = b.launch_ready = b.installed = b.verified = true;
  b.command = {"/h/装/cc/2.1.177/claude.exe", "--x"};
  b.message = "已准备";
  return b;
}

ManagedAppBundleStatus empty_bundle() {
  ManagedAppBundleStatus b;
  b.app_id = "codex";
  // Only app_id and fallback are set. Every other field keeps its default, which kEmptyBundle
  // shows as empty strings, false, an empty command and null for the optional paths and hashes.
  b.fallback = true;
  return b;
}

EnvironmentCheckResult refused_environment() {
  return EnvironmentCheckResult{
      false, "当前电脑环境不支持托米拉电脑使用", 30,
      {{"QQPCTray.exe", "blocked monitoring or policy-conflict process detected"},
       {"driver:XLWFP", "blocked kernel monitoring driver detected"}}};
}

ProxyCoreApplyResult full_proxy_core() {
  ProxyCoreApplyResult p;
  p.config_path = "/h/.tovimera/proxy-core/proxy-core-policy.json";
  // The SOCKS port is 65535, the top of the port range. The allowed processes keep their given
  // order in the expected text.
  p.policy = ProxyCorePolicy{true, "codex-only", true, false, 18080, 65535, {"codex", "tovimera"}};
  p.version = "1.0";
  p.install_dir = "/h/.tovimera/proxy-core";
  p.executable_path = "/h/p.exe";
  p.source_path = "/src/p.exe";
  p.expected_sha256 = "AA";
  p.actual_sha256 = "aa";
  p.installed = p.verified = true;
  p.command = {"/h/p.exe", "run"};
  p.message = "verified";
  return p;
}

OpenClawProfileApplyResult openclaw_profile() {
  return OpenClawProfileApplyResult{"tovimera", "pro", "tovimera", "http://127.0.0.1:9999/v1",
                                    "/h/.openclaw", "/h/.openclaw/openclaw.json",
                                    "/h/.openclaw/models.json", true, false};
}

CodexHistoryStatus codex_history() {
  CodexHistoryStatus h;
  h.codex_home = "/h/.codex";
  h.current_provider = "tovimera";
  h.defined_providers = {"tovimera"};
  h.total_bytes = 9007199254740993ull;  // above 2^53: must stay exact
  // The keys differ only in case and arrive out of order. The expected text lists them as "A",
  // "a", "b", with the uppercase key first.
  h.provider_counts = {{"b", 1}, {"A", 2}, {"a", 3}};
  h.errors = {"无法读取"};
  return h;
}

AccountRuntimeStatus account_status() {
  AccountRuntimeStatus a;
  a.user_id = "u1";
  a.phone_masked = "139****1111";
  a.account_kind = AccountKind::EnterpriseMember;
  a.enterprise_id = "e1";
  a.api_credential_level = 255;
  a.session_token_present = true;
  // The largest uint64_t, which the expected text writes in full as 18446744073709551615.
  a.session_expires_at = std::numeric_limits<uint64_t>::max();
  return a;
}

RechargeReceipt pending_receipt() {
  RechargeReceipt r;
  r.order_id = "tov_order_0123456789abcdef";
  r.status = RechargeStatus::Pending;
  r.credited_quota = -7;
  r.effective_at = 1;
  // The int64_t minimum, written as -9223372036854775808, sits beside a negative credited quota of
  // -7.
  r.quota_remaining = std::numeric_limits<int64_t>::min();
  r.expected_quota = 100;
  r.paid_amount = kNaN;
  // Set to an empty list, which the expected text shows as []. The payment URL and currency are
  // left unset and show as null.
  r.payment_params = std::vector<std::pair<std::string, std::string>>{};
  return r;
}

}  // namespace tovimera::testing
