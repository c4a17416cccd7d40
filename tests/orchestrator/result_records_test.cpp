// The JSON forms of the status record and of the command result records:
// every key present in table order, absent optionals null, lists never null,
// non-finite amounts null, Chinese text unescaped, the session token absent.
#include "orchestrator/runtime_status.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "account/enterprise_portal_records.h"
#include "codex/switch_core_result.h"
#include "market/market_task.h"
#include "updates/update_results.h"

namespace tovimera {
namespace {

// Every case compares the whole string, so key order, the absence of spaces and the escaping
// produced by json_wire_text are all part of what each check covers, not just the values.
template <typename Record>
std::string wire(const Record& record) {
  return json_wire_text(record.to_json());
}

// Both are given to paid_amount, and the expected text shows null for NaN and for negative
// infinity alike, because JSON has no literal for either.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---- Records with every optional value present -----------------------------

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
  b.expected_sha256 = "AB";
  b.actual_sha256 = "ab";
  // The chained assignment sets all five flags to true in one statement; each of them appears as
  // true in kFullBundle.
  b.prepared = b.deployed = b.launch_ready = b.installed = b.verified = true;
  b.command = {"/h/装/cc/2.1.177/claude.exe", "--x"};
  b.message = "已准备";
  return b;
}
// The key order here is the order the record must emit, and the status test reuses this string
// verbatim inside full_status, so a nested bundle must serialise exactly as it does on its own.
constexpr std::string_view kFullBundle =
    R"({"app_id":"claude_code","display_name":"Claude Code","bundle_kind":"executable",)"
    R"("required":true,"enabled":true,"version":"2.1.177","install_dir":"/h/装/cc",)"
    R"("executable_path":"/h/装/cc/2.1.177/claude.exe",)"
    R"("source_path":"http://127.0.0.1:9999/downloads/tovimera-bundles/claude.exe",)"
    R"("expected_sha256":"AB","actual_sha256":"ab","prepared":true,"deployed":true,)"
    R"("launch_ready":true,"installed":true,"verified":true,"fallback":false,)"
    R"("command":["/h/装/cc/2.1.177/claude.exe","--x"],"message":"已准备"})";

// Only app_id and fallback are set. The expected text shows three kinds of default: plain strings
// become "", optional paths and hashes become null, and the empty command becomes [] rather than
// null.
ManagedAppBundleStatus empty_bundle() {
  ManagedAppBundleStatus b;
  b.app_id = "codex";
  b.fallback = true;
  return b;
}
constexpr std::string_view kEmptyBundle =
    R"({"app_id":"codex","display_name":"","bundle_kind":"","required":false,"enabled":false,)"
    R"("version":"","install_dir":"","executable_path":null,"source_path":null,)"
    R"("expected_sha256":null,"actual_sha256":null,"prepared":false,"deployed":false,)"
    R"("launch_ready":false,"installed":false,"verified":false,"fallback":true,"command":[],)"
    R"("message":""})";

// The aggregate is positional: supported, message, shutdown_grace_seconds, then the risk list.
// Each pair in the list becomes an object whose keys are process_name and reason, in that order.
EnvironmentCheckResult refused_environment() {
  return EnvironmentCheckResult{
      false, "当前电脑环境不支持托米拉电脑使用", 30,
      {{"QQPCTray.exe", "blocked monitoring or policy-conflict process detected"},
       {"driver:XLWFP", "blocked kernel monitoring driver detected"}}};
}
constexpr std::string_view kRefusedEnvironment =
    R"({"supported":false,"message":"当前电脑环境不支持托米拉电脑使用","shutdown_grace_seconds":30,)"
    R"("risks":[{"process_name":"QQPCTray.exe","reason":"blocked monitoring or policy-conflict process detected"},)"
    R"({"process_name":"driver:XLWFP","reason":"blocked kernel monitoring driver detected"}]})";

// The ProxyCorePolicy initialiser is positional and maps, in order, to subscription_url_present,
// mode, codex_only, native_frontend_visible, local_http_port, local_socks_port and
// allowed_processes. The SOCKS port uses 65535, the highest 16-bit value, to show it is written
// without truncation.
ProxyCoreApplyResult full_proxy_core() {
  ProxyCoreApplyResult p;
  p.config_path = "/h/.tovimera/proxy-core/proxy-core-policy.json";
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
constexpr std::string_view kFullProxyCore =
    R"({"config_path":"/h/.tovimera/proxy-core/proxy-core-policy.json","policy":)"
    R"({"subscription_url_present":true,"mode":"codex-only","codex_only":true,)"
    R"("native_frontend_visible":false,"local_http_port":18080,"local_socks_port":65535,)"
    R"("allowed_processes":["codex","tovimera"]},"version":"1.0","install_dir":"/h/.tovimera/proxy-core",)"
    R"("executable_path":"/h/p.exe","source_path":"/src/p.exe","expected_sha256":"AA",)"
    R"("actual_sha256":"aa","installed":true,"verified":true,"fallback":false,)"
    R"("command":["/h/p.exe","run"],"message":"verified"})";

// The arguments are positional and match the key order of kOpenClawProfile. Only a
// session_token_present flag is emitted, never a token value.
OpenClawProfileApplyResult openclaw_profile() {
  return OpenClawProfileApplyResult{"tovimera", "pro", "tovimera", "http://127.0.0.1:9999/v1",
                                    "/h/.openclaw", "/h/.openclaw/openclaw.json",
                                    "/h/.openclaw/models.json", true, false};
}
constexpr std::string_view kOpenClawProfile =
    R"({"provider_id":"tovimera","plan":"pro","model":"tovimera","base_url":"http://127.0.0.1:9999/v1",)"
    R"("openclaw_home":"/h/.openclaw","config_path":"/h/.openclaw/openclaw.json",)"
    R"("models_path":"/h/.openclaw/models.json","session_token_present":true,"api_key_visible":false})";

// Counters and missing_history_providers are left at their defaults, which come out as 0 and [].
CodexHistoryStatus codex_history() {
  CodexHistoryStatus h;
  h.codex_home = "/h/.codex";
  h.current_provider = "tovimera";
  h.defined_providers = {"tovimera"};
  h.total_bytes = 9007199254740993ull;  // above 2^53: must stay exact
  // The counts are inserted as b, A, a, but the expected text lists them as A, a, b. The map keys
  // are therefore emitted in byte order, with uppercase before lowercase, not in insertion order.
  h.provider_counts = {{"b", 1}, {"A", 2}, {"a", 3}};
  h.errors = {"无法读取"};
  return h;
}
constexpr std::string_view kCodexHistory =
    R"({"codex_home":"/h/.codex","current_provider":"tovimera","defined_providers":["tovimera"],)"
    R"("missing_history_providers":[],"session_index_entries":0,"active_session_files":0,)"
    R"("archived_session_files":0,"total_jsonl_files":0,"total_bytes":9007199254740993,)"
    R"("provider_counts":{"A":2,"a":3,"b":1},"errors":["无法读取"]})";

// The value 255 and the largest uint64_t for session_expires_at (18446744073709551615) must both
// print as exact integers. The unset enterprise_context becomes null and available_identities
// becomes [].
AccountRuntimeStatus account() {
  AccountRuntimeStatus a;
  a.user_id = "u1";
  a.phone_masked = "139****1111";
  a.account_kind = AccountKind::EnterpriseMember;
  a.enterprise_id = "e1";
  a.api_credential_level = 255;
  a.session_token_present = true;
  a.session_expires_at = std::numeric_limits<uint64_t>::max();
  return a;
}
constexpr std::string_view kAccount =
    R"({"user_id":"u1","phone_masked":"139****1111","account_kind":"enterprise_member",)"
    R"("enterprise_id":"e1","api_credential_level":255,"session_token_present":true,)"
    R"("session_expires_at":18446744073709551615,"enterprise_context":null,"available_identities":[]})";

// The receipt checks signed integers at their limits: -7 and the lowest int64_t
// (-9223372036854775808) print exactly. A NaN paid_amount becomes null. payment_params is set to
// an empty vector and so prints [], while the "infinite" case resets it and gets null: this
// optional list keeps absent and empty apart.
RechargeReceipt receipt() {
  RechargeReceipt r;
  r.order_id = "tov_order_0123456789abcdef";
  r.status = RechargeStatus::Pending;
  r.credited_quota = -7;
  r.effective_at = 1;
  r.quota_remaining = std::numeric_limits<int64_t>::min();
  r.expected_quota = 100;
  r.paid_amount = kNaN;
  r.payment_params = std::vector<std::pair<std::string, std::string>>{};
  return r;
}
constexpr std::string_view kReceipt =
    R"({"order_id":"tov_order_0123456789abcdef","status":"pending","credited_quota":-7,)"
    R"("effective_at":1,"quota_remaining":-9223372036854775808,"expected_quota":100,)"
    R"("paid_amount":null,"paid_currency":null,"payment_url":null,"payment_params":[]})";

// The task checks limits: progress 100, 2^53+1 bytes downloaded, the largest uint64_t as
// total_bytes and the largest uint32_t as installer_pid, each printed exactly.
MarketTaskStatus running_task() {
  MarketTaskStatus t;
  t.app_id = "dravik";
  t.action = "install";
  t.display_name = "Dravik";
  t.phase = "installing";
  t.progress = 100;
  t.downloaded_bytes = 9007199254740993ull;
  t.total_bytes = 18446744073709551615ull;
  t.message = "正在安装";
  t.install_command = std::vector<std::string>{"setup.exe", "/S"};
  t.installer_pid = 4294967295u;
  t.error = "失败";
  t.updated_at = 1700000000;
  return t;
}
constexpr std::string_view kRunningTask =
    R"({"app_id":"dravik","action":"install","display_name":"Dravik","phase":"installing",)"
    R"("progress":100,"downloaded_bytes":9007199254740993,"total_bytes":18446744073709551615,)"
    R"("message":"正在安装","install_command":["setup.exe","/S"],"installer_pid":4294967295,)"
    R"("error":"失败","updated_at":1700000000})";

// install_command is an explicitly empty vector here and prints [], while MarketTaskStatus{}
// leaves it unset and prints null. total_bytes, installer_pid and error default to null.
MarketTaskStatus new_task() {
  MarketTaskStatus t;
  t.app_id = "codex";
  t.action = "update";
  t.install_command = std::vector<std::string>{};
  return t;
}
constexpr std::string_view kNewTask =
    R"({"app_id":"codex","action":"update","display_name":"","phase":"","progress":0,)"
    R"("downloaded_bytes":0,"total_bytes":null,"message":"","install_command":[],)"
    R"("installer_pid":null,"error":null,"updated_at":0})";

// The table pairs a label with the produced text and the expected text, so one loop checks every
// record type and reports which one failed.
TEST(ResultRecords, ExactJsonForms) {
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  // A default status serialises its state as the bare string "Stopped", every optional sub-record
  // as null and both lists as [].
  RuntimeStatus fresh;
  fresh.active_profile = "max";  // never written

  RuntimeStatus full;
  // An error state serialises as an object {"Error": message}, while the other kinds are bare
  // strings. The quotes inside the message come out as \" and the Chinese text stays raw.
  full.state = ServiceState::error("代理 \"启动\" 失败");
  full.quota_remaining = -5;
  full.authenticated = true;
  full.account = account();
  full.last_recharge = receipt();
  full.environment = refused_environment();
  full.proxy_core = full_proxy_core();
  // codex_bundle uses the empty bundle and openclaw_bundle uses the full one, so the nested output
  // must contain both forms byte for byte, as in kEmptyBundle and kFullBundle.
  full.codex_bundle = empty_bundle();
  full.openclaw_bundle = full_bundle();
  full.market_bundles = {full_bundle(), empty_bundle()};
  full.openclaw_profile = openclaw_profile();
  full.codex_history = codex_history();
  // The entries are positional: name, running, pid, command. The empty pid in the second entry
  // becomes null, while 4242 prints as a number.
  full.managed_services = {{"proxy-core", true, 4242u, "p.exe run"}, {"switch-core", false, {}, "s"}};
  full.log_path = "/h/.tovimera/orchestrator.log";

  // This copy checks that negative infinity also becomes null and that resetting the two optionals
  // turns expected_quota and payment_params into null.
  RechargeReceipt infinite = receipt();
  infinite.paid_amount = -kInf;
  infinite.payment_params.reset();
  infinite.expected_quota.reset();
  // The amount 12.5 prints as 12.5. Each parameter pair becomes a two-element array, and the pairs
  // keep their insertion order, a then b.
  RechargeReceipt paid = receipt();
  paid.paid_amount = 12.5;
  paid.paid_currency = "CNY";
  paid.payment_url = "http://127.0.0.1/pay";
  paid.payment_params = std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}};

  // Only fallback and command are set. The expected text shows that a default policy still reports
  // subscription_url_present and codex_only as true. The > inside the command string is written
  // unescaped.
  ProxyCoreApplyResult fallback_proxy;
  fallback_proxy.fallback = true;
  fallback_proxy.command = {"cmd", "/C", "ping -t 127.0.0.1 > NUL"};

  // The initialiser is positional: id, code, display name, role, logo URL, a sixth string, and
  // colour. The identity view built from it has no key for the sixth string, and the negative id
  // -1 passes through unchanged.
  AvailableIdentityRaw::EnterpriseAdmin admin{-1, "ACME.01", "艾克米", "owner", "http://l/logo.png",
                                              "title never shown", "#fff"};
  // The three empty optionals leave the logo and colour unset, so the identity view prints null
  // for brand_logo_url and brand_color.
  AvailableIdentityRaw::EnterpriseAdmin plain_admin{7, "c", "n", "r", {}, {}, {}};

  // Only provider_id is set. The expected text shows session_token_present defaulting to true and
  // every codex_app_* and cc_switch_default_* optional defaulting to null.
  SwitchCoreResult switch_core;
  switch_core.provider_id = "tovimera";

  // The initialiser is positional: name, version, required, url, artifact_path, artifact_verified.
  // The empty artifact_path becomes null in the "app update" case.
  UpdateModuleResult module{"core", "1.2.0", true, "http://127.0.0.1:9999/u/core.bin", {}, false};
  ApplyUpdateResult nothing_applied{true, "1.2.0", "/h/.tovimera/modules", {}, {}};
  // The installed entries are name, version, installed_path, backup_path, and the missing backup
  // for "ui" prints null. The skipped entries become objects with name and reason.
  ApplyUpdateResult applied{true, "1.2.0", "/m",
                            {{"core", "1.2.0", "/m/core.bin", "/m/core.bin.bak"}, {"ui", "1.0", "/m/ui", {}}},
                            {{"extra", "digest mismatch"}}};
  // There are thirteen positional fields, in the same order as the expected keys. The empty
  // min_shell_version and download_url become null and the empty module list becomes [].
  AppUpdateCheckResult no_update{"0.1.38", "0.1.38", false, false, "http://127.0.0.1:9999/m.json",
                                 "2026-12-01", "all", {}, false, false, "signature invalid", {}, {}};
  AppUpdateCheckResult update{"0.1.38", "0.2.0", true, true, "/local/m.json", "2026-12-01",
                              "mandatory", "0.1.0", true, true, {}, "http://127.0.0.1:9999/app.exe",
                              {module}};

  // This shows the fourteen top-level status keys in their required order, and active_profile is
  // not among them even though fresh sets it.
  const std::string no_session_status =
      R"({"state":"Stopped","quota_remaining":0,"authenticated":false,"account":null,)"
      R"("last_recharge":null,"environment":null,"proxy_core":null,"codex_bundle":null,)"
      R"("openclaw_bundle":null,"market_bundles":[],"openclaw_profile":null,"codex_history":null,)"
      R"("managed_services":[],"log_path":""})";
  // The full form is built by joining the standalone constants, so any change to a nested record's
  // form must be made in its constant and then carries into both checks.
  const std::string full_status =
      R"({"state":{"Error":"代理 \"启动\" 失败"},"quota_remaining":-5,"authenticated":true,"account":)" +
      std::string(kAccount) + R"(,"last_recharge":)" + std::string(kReceipt) + R"(,"environment":)" +
      std::string(kRefusedEnvironment) + R"(,"proxy_core":)" + std::string(kFullProxyCore) +
      R"(,"codex_bundle":)" + std::string(kEmptyBundle) + R"(,"openclaw_bundle":)" +
      std::string(kFullBundle) + R"(,"market_bundles":[)" + std::string(kFullBundle) + "," +
      std::string(kEmptyBundle) + R"(],"openclaw_profile":)" + std::string(kOpenClawProfile) +
      R"(,"codex_history":)" + std::string(kCodexHistory) +
      R"(,"managed_services":[{"name":"proxy-core","running":true,"pid":4242,"command":"p.exe run"},)"
      R"({"name":"switch-core","running":false,"pid":null,"command":"s"}],)"
      R"("log_path":"/h/.tovimera/orchestrator.log"})";

  // Each entry is an aggregate of label, produced text and expected text. Every wire call runs
  // while the array is built, before any comparison is made.
  const Case cases[] = {
      {"fresh status", wire(fresh), no_session_status},
      {"full status", wire(full), full_status},
      {"starting", wire(ServiceState{ServiceState::Kind::Starting, ""}), R"("Starting")"},
      {"running", wire(ServiceState{ServiceState::Kind::Running, ""}), R"("Running")"},
      {"stopping", wire(ServiceState{ServiceState::Kind::Stopping, ""}), R"("Stopping")"},
      {"empty error", wire(ServiceState::error("")), R"({"Error":""})"},
      {"supported environment", wire(EnvironmentCheckResult{true, "ok", 0, {}}),
       R"({"supported":true,"message":"ok","shutdown_grace_seconds":0,"risks":[]})"},
      {"receipt, infinite amount, no params", wire(infinite),
       R"({"order_id":"tov_order_0123456789abcdef","status":"pending","credited_quota":-7,)"
       R"("effective_at":1,"quota_remaining":-9223372036854775808,"expected_quota":null,)"
       R"("paid_amount":null,"paid_currency":null,"payment_url":null,"payment_params":null})"},
      {"receipt, paid", wire(paid),
       R"({"order_id":"tov_order_0123456789abcdef","status":"pending","credited_quota":-7,)"
       R"("effective_at":1,"quota_remaining":-9223372036854775808,"expected_quota":100,)"
       R"("paid_amount":12.5,"paid_currency":"CNY","payment_url":"http://127.0.0.1/pay",)"
       R"("payment_params":[["a","1"],["b","2"]]})"},
      {"fallback proxy core", wire(fallback_proxy),
       R"({"config_path":"","policy":{"subscription_url_present":true,"mode":"","codex_only":true,)"
       R"("native_frontend_visible":false,"local_http_port":0,"local_socks_port":0,"allowed_processes":[]},)"
       R"("version":"","install_dir":"","executable_path":null,"source_path":null,"expected_sha256":null,)"
       R"("actual_sha256":null,"installed":false,"verified":false,"fallback":true,)"
       R"("command":["cmd","/C","ping -t 127.0.0.1 > NUL"],"message":""})"},
      {"custom openclaw profile",
       wire(OpenClawCustomProfileApplyResult{"my-api", "gpt", "https://api.example/v1", "/h/.openclaw",
                                             "/h/.openclaw/openclaw.json", "/h/.openclaw/models.json",
                                             false}),
       R"({"provider_id":"my-api","model":"gpt","base_url":"https://api.example/v1",)"
       R"("openclaw_home":"/h/.openclaw","config_path":"/h/.openclaw/openclaw.json",)"
       R"("models_path":"/h/.openclaw/models.json","api_key_visible":false})"},
      {"running task", wire(running_task()), std::string(kRunningTask)},
      {"new task", wire(new_task()), std::string(kNewTask)},
      {"task without installer", wire(MarketTaskStatus{}),
       R"({"app_id":"","action":"","display_name":"","phase":"","progress":0,"downloaded_bytes":0,)"
       R"("total_bytes":null,"message":"","install_command":null,"installer_pid":null,"error":null,)"
       R"("updated_at":0})"},
      {"start refused", wire(MarketInstallStartResult{false, running_task()}),
       R"({"accepted":false,"task":)" + std::string(kRunningTask) + "}"},
      {"new portal window",
       wire(OpenPortalResult{-1, "ACME.01", "enterprise-acme-01", "abcdefgh",
                             "http://127.0.0.1/sso?token=***", 1700000000000}),
       R"({"enterprise_id":-1,"enterprise_code":"ACME.01","window_label":"enterprise-acme-01",)"
       R"("sso_token_prefix":"abcdefgh","sso_url_redacted":"http://127.0.0.1/sso?token=***",)"
       R"("expires_at_unix_ms":1700000000000})"},
      {"reopened portal window", wire(OpenPortalResult{7, "c", "enterprise-c", "", "", 0}),
       R"({"enterprise_id":7,"enterprise_code":"c","window_label":"enterprise-c",)"
       R"("sso_token_prefix":"","sso_url_redacted":"","expires_at_unix_ms":0})"},
      {"identity view", wire(EnterpriseIdentityView::from_identity(admin, true)),
       R"({"enterprise_id":-1,"enterprise_code":"ACME.01","enterprise_display_name":"艾克米",)"
       R"("role":"owner","brand_logo_url":"http://l/logo.png","brand_color":"#fff","window_open":true})"},
      {"identity view without brand", wire(EnterpriseIdentityView::from_identity(plain_admin, false)),
       R"({"enterprise_id":7,"enterprise_code":"c","enterprise_display_name":"n","role":"r",)"
       R"("brand_logo_url":null,"brand_color":null,"window_open":false})"},
      {"portal window", wire(EnterprisePortalWindow{-3, "c", "enterprise-c", 9007199254740993ull}),
       R"({"enterprise_id":-3,"enterprise_code":"c","window_label":"enterprise-c",)"
       R"("opened_at_unix_ms":9007199254740993})"},
      {"switch core, nothing optional", wire(switch_core),
       R"({"provider_id":"tovimera","plan":"","model":"","base_url":"","codex_home":"","config_path":"",)"
       R"("auth_path":"","codex_app_home":null,"codex_app_config_path":null,"codex_app_auth_path":null,)"
       R"("codex_app_backup_path":null,"codex_app_bridge_written":false,"codex_app_bridge_skipped":null,)"
       R"("cc_switch_home":"","cc_switch_settings_path":"","cc_switch_config_path":"",)"
       R"("cc_switch_database_path":"","cc_switch_database_written":false,"cc_switch_default_home":null,)"
       R"("cc_switch_default_bridge_written":false,"cc_switch_default_bridge_skipped":null,)"
       R"("cc_switch_default_database_path":null,"cc_switch_default_database_written":false,)"
       R"("cc_switch_default_provider_merged":false,"cc_switch_default_current_preserved":false,)"
       R"("session_token_present":true,"native_frontend_visible":false})"},
      {"nothing applied", wire(nothing_applied),
       R"({"accepted":true,"manifest_version":"1.2.0","install_dir":"/h/.tovimera/modules",)"
       R"("installed_modules":[],"skipped_modules":[]})"},
      {"applied", wire(applied),
       R"({"accepted":true,"manifest_version":"1.2.0","install_dir":"/m","installed_modules":[)"
       R"({"name":"core","version":"1.2.0","installed_path":"/m/core.bin","backup_path":"/m/core.bin.bak"},)"
       R"({"name":"ui","version":"1.0","installed_path":"/m/ui","backup_path":null}],)"
       R"("skipped_modules":[{"name":"extra","reason":"digest mismatch"}]})"},
      {"no app update", wire(no_update),
       R"({"current_version":"0.1.38","latest_version":"0.1.38","update_available":false,)"
       R"("mandatory":false,"source":"http://127.0.0.1:9999/m.json","released_at":"2026-12-01",)"
       R"("rollout_policy":"all","min_shell_version":null,"accepted":false,"signature_valid":false,)"
       R"("rejection_reason":"signature invalid","download_url":null,"modules":[]})"},
      {"app update", wire(update),
       R"({"current_version":"0.1.38","latest_version":"0.2.0","update_available":true,)"
       R"("mandatory":true,"source":"/local/m.json","released_at":"2026-12-01",)"
       R"("rollout_policy":"mandatory","min_shell_version":"0.1.0","accepted":true,"signature_valid":true,)"
       R"("rejection_reason":null,"download_url":"http://127.0.0.1:9999/app.exe","modules":[)"
       R"({"name":"core","version":"1.2.0","required":true,"url":"http://127.0.0.1:9999/u/core.bin",)"
       R"("artifact_path":null,"artifact_verified":false}]})"},
  };
  // EXPECT_EQ does not stop at a mismatch, so every failing record is reported, each one tagged
  // with its label.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The session holds a token and a plan; the status built from it must carry neither, even though
// the plan is also copied into active_profile.
TEST(ResultRecords, StatusNeverCarriesTheSessionTokenOrActivePlan) {
  AccountSession session;
  session.user_id = "u1";
  session.session_token = "secret-session-token";
  session.plan = "max";
  RuntimeStatus status;
  // from_session takes the account view from the session, and the first check below confirms the
  // token string is not copied into the output.
  status.account = AccountRuntimeStatus::from_session(session);
  status.active_profile = session.plan;
  status.authenticated = true;
  const std::string text = wire(status);
  EXPECT_EQ(text.find("secret-session-token"), std::string::npos);
  // This looks for the bare text "max", so any other field whose value happens to contain those
  // letters would also fail this check.
  EXPECT_EQ(text.find("max"), std::string::npos);
  EXPECT_EQ(text.find("active_profile"), std::string::npos);
  // Fourteen is the number of keys in no_session_status, so adding or dropping a top-level key,
  // including active_profile, breaks this check.
  EXPECT_EQ(status.to_json().size(), 14u);
}

}  // namespace
}  // namespace tovimera
