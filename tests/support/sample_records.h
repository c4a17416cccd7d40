// Records with every optional value present (and a few with none), with their
// exact JSON forms: the record tests check each form, the status test nests
// them and expects the same text inside.
#ifndef TOVIMERA_TESTS_SUPPORT_SAMPLE_RECORDS_H_
#define TOVIMERA_TESTS_SUPPORT_SAMPLE_RECORDS_H_

#include <string>
#include <string_view>

#include "account/account_runtime_status.h"
#include "account/recharge_receipt.h"
#include "codex/codex_history_status.h"
#include "common/json_record.h"
#include "market/bundle_status.h"
#include "orchestrator/environment_guard.h"
#include "orchestrator/proxy_core.h"
#include "profiles/openclaw_profile_records.h"

namespace tovimera::testing {

// The compact wire form of a record, as the page receives it.
template <typename Record>
std::string wire(const Record& record) {
  // Any type with a to_json member works here. The compact text has no spaces between tokens,
  // which is why the constants below carry none.
  return json_wire_text(record.to_json());
}

// One row of a JSON form table: what a record wrote, and the text it must be.
struct WireCase {
  std::string name;
  // Usually wire() of a sample record; `want` is then one of the constants below.
  std::string got;
  std::string want;
};

ManagedAppBundleStatus full_bundle();
// The keys appear in the order the writer must emit, not sorted. fallback shows as false although
// full_bundle never sets it.
inline constexpr std::string_view kFullBundle =
    R"({"app_id":"claude_code","display_name":"Claude Code","bundle_kind":"executable",)"
    R"("required":true,"enabled":true,"version":"2.1.177","install_dir":"/h/装/cc",)"
    R"("executable_path":"/h/装/cc/2.1.177/claude.exe",)"
    R"("source_path":"http://127.0.0.1:9999/downloads/tovimera-bundles/claude.exe",)"
    R"("expected_sha256":"AB","actual_sha256":"ab","prepared":true,"deployed":true,)"
    R"("launch_ready":true,"installed":true,"verified":true,"fallback":false,)"
    R"("command":["/h/装/cc/2.1.177/claude.exe","--x"],"message":"已准备"})";

ManagedAppBundleStatus empty_bundle();
// Unset optional strings are written as null while plain strings are written as "", so this text
// shows which fields are optional.
inline constexpr std::string_view kEmptyBundle =
    R"({"app_id":"codex","display_name":"","bundle_kind":"","required":false,"enabled":false,)"
    R"("version":"","install_dir":"","executable_path":null,"source_path":null,)"
    R"("expected_sha256":null,"actual_sha256":null,"prepared":false,"deployed":false,)"
    R"("launch_ready":false,"installed":false,"verified":false,"fallback":true,"command":[],)"
    R"("message":""})";

EnvironmentCheckResult refused_environment();
// risks keeps the order given in refused_environment. Each pair becomes an object with
// process_name and reason.
inline constexpr std::string_view kRefusedEnvironment =
    R"({"supported":false,"message":"当前电脑环境不支持托米拉电脑使用","shutdown_grace_seconds":30,)"
    R"("risks":[{"process_name":"QQPCTray.exe","reason":"blocked monitoring or policy-conflict process detected"},)"
    R"({"process_name":"driver:XLWFP","reason":"blocked kernel monitoring driver detected"}]})";

ProxyCoreApplyResult full_proxy_core();
// The policy nests in place as an object, and 65535 must come out as a plain number.
inline constexpr std::string_view kFullProxyCore =
    R"({"config_path":"/h/.tovimera/proxy-core/proxy-core-policy.json","policy":)"
    R"({"subscription_url_present":true,"mode":"codex-only","codex_only":true,)"
    R"("native_frontend_visible":false,"local_http_port":18080,"local_socks_port":65535,)"
    R"("allowed_processes":["codex","tovimera"]},"version":"1.0","install_dir":"/h/.tovimera/proxy-core",)"
    R"("executable_path":"/h/p.exe","source_path":"/src/p.exe","expected_sha256":"AA",)"
    R"("actual_sha256":"aa","installed":true,"verified":true,"fallback":false,)"
    R"("command":["/h/p.exe","run"],"message":"verified"})";

OpenClawProfileApplyResult openclaw_profile();
// The nine positional values in openclaw_profile map to these keys in order, ending with the two
// booleans.
inline constexpr std::string_view kOpenClawProfile =
    R"({"provider_id":"tovimera","plan":"pro","model":"tovimera","base_url":"http://127.0.0.1:9999/v1",)"
    R"("openclaw_home":"/h/.openclaw","config_path":"/h/.openclaw/openclaw.json",)"
    R"("models_path":"/h/.openclaw/models.json","session_token_present":true,"api_key_visible":false})";

CodexHistoryStatus codex_history();
// Counts that codex_history does not set come out as 0, and missing_history_providers as [].
// total_bytes is 2^53 + 1, which a double would round to 9007199254740992, so the digits show
// whether the integer stayed exact.
inline constexpr std::string_view kCodexHistory =
    R"({"codex_home":"/h/.codex","current_provider":"tovimera","defined_providers":["tovimera"],)"
    R"("missing_history_providers":[],"session_index_entries":0,"active_session_files":0,)"
    R"("archived_session_files":0,"total_jsonl_files":0,"total_bytes":9007199254740993,)"
    R"("provider_counts":{"A":2,"a":3,"b":1},"errors":["无法读取"]})";

AccountRuntimeStatus account_status();
// AccountKind::EnterpriseMember is written as "enterprise_member". The unset enterprise context is
// written as null and the identities as [].
inline constexpr std::string_view kAccount =
    R"({"user_id":"u1","phone_masked":"139****1111","account_kind":"enterprise_member",)"
    R"("enterprise_id":"e1","api_credential_level":255,"session_token_present":true,)"
    R"("session_expires_at":18446744073709551615,"enterprise_context":null,"available_identities":[]})";

RechargeReceipt pending_receipt();
// RechargeStatus::Pending is written as "pending". The NaN paid_amount becomes null, like the
// unset currency and URL.
inline constexpr std::string_view kReceipt =
    R"({"order_id":"tov_order_0123456789abcdef","status":"pending","credited_quota":-7,)"
    R"("effective_at":1,"quota_remaining":-9223372036854775808,"expected_quota":100,)"
    R"("paid_amount":null,"paid_currency":null,"payment_url":null,"payment_params":[]})";

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_SAMPLE_RECORDS_H_
