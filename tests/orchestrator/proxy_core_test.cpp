/*
 * Tests load_proxy_core_plan, which reads the proxy environment variables, settles on a command
 * and writes a policy file under the proxy home. The command comes from an override, a verified
 * copy of a source file, an already installed executable, or a development fallback. A branch
 * table drives most cases: each row sets variables and optional files with {names} that expand
 * turns into sandbox paths and digests, then checks either the exact error or every result field
 * and the written policy. The remaining tests cover golden policy text, replacing a running core,
 * refusing install folders and names before any copy, keeping the old policy on error, and the
 * port and digest parsers.
 */
#include "orchestrator/proxy_core.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "build_settings.h"
#include "common/sha256.h"
#include "orchestrator/proxy_core_internal.h"
#include "platform/process.h"
#include "support/file_mode.h"
#include "support/refused_install_folders.h"
#include "support/sandbox.h"
#include "support/stopped_child.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// The two contents differ, so their digests differ. A row can give the installed digest where the
// source digest is expected and get a mismatch.
constexpr std::string_view kSourceContent = "proxy core from the source file";
constexpr std::string_view kInstalledContent = "proxy core already installed";

// Upper-cases byte by byte. The cast to unsigned char keeps toupper defined for bytes above 0x7F.
// The table uses it to show that upper-case digests are accepted, while results report
// actual_sha256 in lower case.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

fs::path proxy_home() { return sandbox().home() / ".tovimera" / "proxy-core"; }
fs::path policy_path() { return proxy_home() / "proxy-core-policy.json"; }
// The default install target is the runtime folder, then the version folder "0.1.38-proxy-core",
// then proxy-core.exe. The golden record reports the same version.
fs::path default_target() {
  return proxy_home() / "runtime" / "0.1.38-proxy-core" / "proxy-core.exe";
}

// Replaces the {names} of a table entry with this test's paths and digests.
std::string expand(std::string text) {
  // Each name is replaced at every occurrence, and find is case-sensitive, so {src_digest} and
  // {SRC_DIGEST} never match each other.
  const std::pair<std::string, std::string> values[] = {
      {"{root}", sandbox().root().string()},
      {"{target}", default_target().string()},
      {"{policy}", policy_path().string()},
      {"{source}", (sandbox().root() / "source" / "proxy-core").string()},
      {"{src_digest}", sha256_hex(kSourceContent)},
      {"{SRC_DIGEST}", upper(sha256_hex(kSourceContent))},
      {"{inst_digest}", sha256_hex(kInstalledContent)},
      {"{INST_DIGEST}", upper(sha256_hex(kInstalledContent))},
      {"{long}", std::string(300, 'n')},  // longer than a file name may be
  };
  for (const auto& [name, value] : values) {
    // Searching resumes after the inserted value, so nothing inserted is scanned again. For
    // example, "{root}/{long}" becomes the sandbox root, a slash, and 300 'n's.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), value);
      at += value.size();
    }
  }
  return text;
}

// A null field becomes nullopt, so table fields left unset compare equal to absent optional fields
// in the result.
std::optional<std::string> expand_optional(const char* text) {
  if (text == nullptr) return std::nullopt;
  return expand(text);
}

void write_executable(const fs::path& path, std::string_view content) {
  write_file(path, content);
  // Mode 0755 makes the file executable, as the plan expects of a source or installed core.
  fs::permissions(path, fs::perms(0755));
}

// One row of the branch table. With error set, only the error text and the absence of a policy
// file are checked; otherwise every field from message on is compared.
struct BranchCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  bool source_file = false;            // written at {source}, mode 0755
  const char* installed_at = nullptr;  // an installed executable written there
  const char* error = nullptr;         // the expected error, else a result:
  const char* message = "";
  bool installed = false;
  bool verified = false;
  bool fallback = false;
  const char* executable_path = nullptr;
  const char* source_path = nullptr;
  const char* expected_sha256 = nullptr;
  const char* actual_sha256 = nullptr;
  std::vector<const char*> command = {};
};

// The message for every row that falls back, including rows whose switch word is not recognised or
// whose target cannot be looked up.
const char* const kFallbackMessage =
    "using development fallback command because no proxy core is configured";
// Shared by installed rows that are used without verification: either no digest is given, or a
// digest that does not match is given while the core is not required.
const char* const kUnverifiedMessage = "using installed proxy core without checksum verification";
const std::vector<const char*> kPlaceholder = {"cmd", "/C", "ping -t 127.0.0.1 > NUL"};
const std::vector<const char*> kTargetCommand = {"{target}", "--config", "{policy}"};

const BranchCase kBranchCases[] = {
    {.name = "nothing configured", .env = {}, .message = kFallbackMessage, .fallback = true,
     .command = kPlaceholder},
    {.name = "required, nothing installed", .env = {{"TOVIMERA_REQUIRE_PROXY_CORE", " yes "}},
     .error = "proxy core is required but no verified proxy core is installed"},
    {.name = "mixed-case switch stays off", .env = {{"TOVIMERA_REQUIRE_PROXY_CORE", "Yes"}},
     .message = kFallbackMessage, .fallback = true, .command = kPlaceholder},
    {.name = "other switch word stays off", .env = {{"TOVIMERA_REQUIRE_PROXY_CORE", "on"}},
     .message = kFallbackMessage, .fallback = true, .command = kPlaceholder},
    {.name = "fallback only reports an invalid digest", .env = {{"TOVIMERA_PROXY_SHA256", "xyz"}},
     .message = kFallbackMessage, .fallback = true, .expected_sha256 = "xyz",
     .command = kPlaceholder},
    {.name = "override wins over an unopened source",
     .env = {{"VIMERA_PROXY_CMD", "  my-proxy   --listen\t:1  "},
             {"TOVIMERA_PROXY_CORE_PATH", "{root}/missing"},
             {"TOVIMERA_PROXY_SHA256", "not-a-digest"},
             {"TOVIMERA_REQUIRE_PROXY_CORE", "1"}},
     .message = "using VIMERA_PROXY_CMD override", .source_path = "{root}/missing",
     .expected_sha256 = "not-a-digest", .command = {"my-proxy", "--listen", ":1"}},
    {.name = "empty source path counts as set", .env = {{"TOVIMERA_PROXY_CORE_PATH", ""}},
     .error = "proxy core source does not exist: "},
    {.name = "missing source", .env = {{"TOVIMERA_PROXY_CORE_PATH", "{root}/missing"}},
     .error = "proxy core source does not exist: {root}/missing"},
    {.name = "source that is a folder", .env = {{"TOVIMERA_PROXY_CORE_PATH", "{root}"}},
     .error = "proxy core source does not exist: {root}"},
    {.name = "source the system cannot look up",
     .env = {{"TOVIMERA_PROXY_CORE_PATH", "{root}/{long}"}},
     .error = "proxy core source does not exist: {root}/{long}"},
    {.name = "source without digest", .env = {{"TOVIMERA_PROXY_CORE_PATH", "{source}"}},
     .source_file = true,
     .error = "TOVIMERA_PROXY_SHA256 is required when proxy core path is set"},
    {.name = "source with a 63-digit digest",
     .env = {{"TOVIMERA_PROXY_CORE_PATH", "{source}"},
             {"TOVIMERA_PROXY_SHA256",
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"}},
     .source_file = true, .error = "proxy core sha256 is invalid"},
    {.name = "source with a non-hex digest",
     .env = {{"TOVIMERA_PROXY_CORE_PATH", "{source}"},
             {"TOVIMERA_PROXY_SHA256",
              "g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}},
     .source_file = true, .error = "proxy core sha256 is invalid"},
    {.name = "source digest mismatch",
     .env = {{"TOVIMERA_PROXY_CORE_PATH", "{source}"}, {"TOVIMERA_PROXY_SHA256", "{INST_DIGEST}"}},
     .source_file = true,
     .error = "proxy core sha256 mismatch: expected {INST_DIGEST}, got {src_digest}"},
    {.name = "source installed with an upper-case digest",
     .env = {{"TOVIMERA_PROXY_CORE_PATH", "{source}"}, {"TOVIMERA_PROXY_SHA256", "{SRC_DIGEST}"}},
     .source_file = true, .message = "installed verified proxy core",
     .installed = true, .verified = true, .executable_path = "{target}",
     .source_path = "{source}", .expected_sha256 = "{SRC_DIGEST}", .actual_sha256 = "{src_digest}",
     .command = kTargetCommand},
    {.name = "source into a configured version and folder",
     .env = {{"TOVIMERA_PROXY_CORE_PATH", "{source}"},
             {"TOVIMERA_PROXY_SHA256", "{src_digest}"},
             {"TOVIMERA_PROXY_VERSION", " 2.0 "},
             {"TOVIMERA_PROXY_INSTALL_DIR", "{root}/cores"},
             {"TOVIMERA_PROXY_RUN_ARGS", "  --a   b  "}},
     .source_file = true, .message = "installed verified proxy core", .installed = true,
     .verified = true, .executable_path = "{root}/cores/2.0/proxy-core.exe",
     .source_path = "{source}", .expected_sha256 = "{src_digest}",
     .actual_sha256 = "{src_digest}", .command = {"{root}/cores/2.0/proxy-core.exe", "--a", "b"}},
    {.name = "installed without digest", .env = {}, .installed_at = "{target}",
     .message = kUnverifiedMessage, .installed = true, .executable_path = "{target}",
     .actual_sha256 = "{inst_digest}", .command = kTargetCommand},
    {.name = "installed with a matching digest",
     .env = {{"TOVIMERA_PROXY_SHA256", "{INST_DIGEST}"}, {"TOVIMERA_REQUIRE_PROXY_CORE", "TRUE"}},
     .installed_at = "{target}", .message = "using verified installed proxy core",
     .installed = true, .verified = true, .executable_path = "{target}",
     .expected_sha256 = "{INST_DIGEST}", .actual_sha256 = "{inst_digest}",
     .command = kTargetCommand},
    {.name = "installed with another digest, not required",
     .env = {{"TOVIMERA_PROXY_SHA256", "{src_digest}"}}, .installed_at = "{target}",
     .message = kUnverifiedMessage, .installed = true, .executable_path = "{target}",
     .expected_sha256 = "{src_digest}", .actual_sha256 = "{inst_digest}",
     .command = kTargetCommand},
    {.name = "installed, required, no digest", .env = {{"TOVIMERA_REQUIRE_PROXY_CORE", "true"}},
     .installed_at = "{target}",
     .error = "installed proxy core is present but checksum is not verified"},
    {.name = "installed, required, another digest",
     .env = {{"TOVIMERA_REQUIRE_PROXY_CORE", "YES"}, {"TOVIMERA_PROXY_SHA256", "{src_digest}"}},
     .installed_at = "{target}",
     .error = "installed proxy core is present but checksum is not verified"},
    {.name = "installed with an invalid digest", .env = {{"TOVIMERA_PROXY_SHA256", "abc"}},
     .installed_at = "{target}", .error = "proxy core sha256 is invalid"},
    {.name = "absolute executable name is not one file name",
     .env = {{"TOVIMERA_PROXY_EXECUTABLE_NAME", "{root}/elsewhere/core.bin"}},
     .installed_at = "{root}/elsewhere/core.bin",
     .error = "proxy core executable name must be a single file name; got "
              "\"{root}/elsewhere/core.bin\""},
    {.name = "climbing version, nothing installed",
     .env = {{"TOVIMERA_PROXY_VERSION", "../.."}},
     .error = "proxy core version must be a single file name; got \"../..\""},
    {.name = "target the system cannot look up counts as not installed",
     .env = {{"TOVIMERA_PROXY_EXECUTABLE_NAME", "{long}"}}, .message = kFallbackMessage,
     .fallback = true, .command = kPlaceholder},
};

TEST(ProxyCorePlan, BranchTable) {
  for (const BranchCase& c : kBranchCases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the proxy home and extra folders, so a policy file or installed core
    // from an earlier row cannot change the branch taken.
    fs::remove_all(sandbox().home() / ".tovimera");
    fs::remove_all(sandbox().root() / "cores");
    fs::remove_all(sandbox().root() / "elsewhere");
    // Every variable any row sets is cleared first, so no row inherits another row's environment.
    for (const char* name :
         {"TOVIMERA_REQUIRE_PROXY_CORE", "TOVIMERA_PROXY_SHA256", "VIMERA_PROXY_CMD",
          "TOVIMERA_PROXY_CORE_PATH", "TOVIMERA_PROXY_VERSION", "TOVIMERA_PROXY_INSTALL_DIR",
          "TOVIMERA_PROXY_RUN_ARGS", "TOVIMERA_PROXY_EXECUTABLE_NAME"}) {
      testing::unset_env(name);
    }
    // Values are expanded before being set, so paths and digests match this sandbox.
    for (const auto& [name, value] : c.env) set_env(name, expand(value));
    if (c.source_file) write_executable(expand("{source}"), kSourceContent);
    if (c.installed_at) write_executable(expand(c.installed_at), kInstalledContent);

    Result<ProxyCoreApplyResult> result = load_proxy_core_plan();
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), expand(c.error));
      // Because the proxy home was removed at the start of the row, this shows that a failed plan
      // writes no policy file.
      EXPECT_FALSE(fs::exists(policy_path()));
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->message, c.message);
    EXPECT_EQ(result->installed, c.installed);
    EXPECT_EQ(result->verified, c.verified);
    EXPECT_EQ(result->fallback, c.fallback);
    EXPECT_EQ(result->executable_path, expand_optional(c.executable_path));
    EXPECT_EQ(result->source_path, expand_optional(c.source_path));
    EXPECT_EQ(result->expected_sha256, expand_optional(c.expected_sha256));
    EXPECT_EQ(result->actual_sha256, expand_optional(c.actual_sha256));
    std::vector<std::string> command;
    for (const char* word : c.command) command.push_back(expand(word));
    EXPECT_EQ(result->command, command);
    // The config path is the policy file in every successful branch, fallback included.
    EXPECT_EQ(result->config_path, policy_path().string());

    // The policy file carries the same values as the result, whatever the branch.
    const Json written = Json::parse(read_file(policy_path()));
    // Removing config_path and policy from the result must leave exactly the policy file's
    // "runtime" object. Both sides are compared as dumped text.
    Json runtime = result->to_json();
    for (const char* key : {"config_path", "policy"}) runtime.erase(key);
    EXPECT_EQ(written["runtime"].dump(), runtime.dump());
    // Source rows also check that the installed copy at executable_path holds the source's bytes.
    if (c.source_file) {
      EXPECT_EQ(read_file(expand(c.executable_path)), kSourceContent);
    }
  }
}

// The home name holds non-ASCII characters and quotes, so the golden text pins how paths are
// escaped in the policy file. The variables mix padding and signs to exercise parsing.
TEST(ProxyCorePlan, GoldenPolicyFileText) {
  const fs::path home = sandbox().root() / "代理 \"home\"";
  set_env("TOVIMERA_PROXY_HOME", home.string());
  set_env("TOVIMERA_PROXY_SUBSCRIPTION_URL", " https://gateway.invalid/proxy/subscription?plan=max&x=a/b ");
  set_env("TOVIMERA_PROXY_MODE", "global");
  set_env("TOVIMERA_PROXY_HTTP_PORT", " +8080 ");
  set_env("TOVIMERA_PROXY_SOCKS_PORT", "-1");

  Result<ProxyCoreApplyResult> result = load_proxy_core_plan();
  ASSERT_TRUE(result.ok()) << result.error();

  std::string golden =
      read_file(fs::path(TOVIMERA_TEST_FIXTURES) / "orchestrator" / "proxy-core-policy.golden.json");
  // The golden file holds "@ROOT@", whose six characters are replaced once with the sandbox root.
  golden.replace(golden.find("@ROOT@"), 6, sandbox().root().string());
  EXPECT_EQ(read_file(home / "proxy-core-policy.json"), golden);

  // The record: a mode other than codex-only still gives codex_only true.
  const std::string policy_text = (home / "proxy-core-policy.json").string();
  // The record: " +8080 " gives HTTP port 8080, "-1" is rejected so the SOCKS port keeps its
  // default, and mode "global" still reports codex_only true. No source is configured, so the
  // fallback command and message appear.
  EXPECT_EQ(result->to_json().dump(),
            Json({{"config_path", policy_text},
                  {"policy",
                   {{"subscription_url_present", true},
                    {"mode", "global"},
                    {"codex_only", true},
                    {"native_frontend_visible", false},
                    {"local_http_port", 8080},
                    {"local_socks_port", 18081},
                    {"allowed_processes", {"codex", "tovimera"}}}},
                  {"version", "0.1.38-proxy-core"},
                  {"install_dir", (home / "runtime").string()},
                  {"executable_path", nullptr},
                  {"source_path", nullptr},
                  {"expected_sha256", nullptr},
                  {"actual_sha256", nullptr},
                  {"installed", false},
                  {"verified", false},
                  {"fallback", true},
                  {"command", {"cmd", "/C", "ping -t 127.0.0.1 > NUL"}},
                  {"message",
                   "using development fallback command because no proxy core is configured"}})
                .dump());
}

// With no subscription address configured, the policy file's subscription_url is built from
// build_settings::kAccountHost plus "/proxy/subscription".
TEST(ProxyCorePlan, DefaultSubscriptionAddressIsOnTheBuiltInHost) {
  ASSERT_TRUE(load_proxy_core_plan().ok());
  const Json written = Json::parse(read_file(policy_path()));
  EXPECT_EQ(written["subscription_url"],
            std::string("https://") + build_settings::kAccountHost + "/proxy/subscription");
}

TEST(ProxyCorePlan, InstalledCopyKeepsTheExecuteBitAndReplacesARunningCore) {
  // A real program as the source, so the installed copy can run.
  Result<ProcessOutput> which = run_captured({"sh", "-c", "command -v sleep"});
  ASSERT_TRUE(which.ok()) << which.error();
  const std::string sleep = which->standard_output;
  const fs::path source = sandbox().root() / "source" / "proxy-core";
  fs::create_directories(source.parent_path());
  fs::copy_file(sleep.substr(0, sleep.find('\n')), source);
  // Mode 0750 differs from the 0755 used elsewhere, so the mode check below shows that the copy
  // keeps the source's own bits.
  fs::permissions(source, fs::perms(0750));
  set_env("TOVIMERA_PROXY_CORE_PATH", source.string());
  set_env("TOVIMERA_PROXY_SHA256", *sha256_file_hex(source));
  // The argument "30" keeps the copied sleep running long enough for the second install to meet a
  // busy executable.
  set_env("TOVIMERA_PROXY_RUN_ARGS", "30");

  Result<ProxyCoreApplyResult> first = load_proxy_core_plan();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(testing::file_mode(default_target()), 0750u);

  Result<ChildProcess> running = ChildProcess::spawn({.command = first->command});
  ASSERT_TRUE(running.ok()) << running.error();
  // The guard stops the child even when an assertion below returns early.
  testing::StoppedAtScopeEnd stop(*running);
  // Writing into a running executable fails on Linux; the install must not.
  Result<ProxyCoreApplyResult> again = load_proxy_core_plan();
  // The child is terminated and reaped before the second result is checked, so a failed assertion
  // cannot leave it running.
  ASSERT_TRUE(running->terminate(1).ok());
  ASSERT_TRUE(running->wait().ok());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again->verified);
}

// For each refused folder, the error must begin with the expected refusal, and the entries within
// reach must be identical before and after, showing the check runs before anything is created or
// copied.
TEST(ProxyCorePlan, AnInstallFolderUninstallCouldNeverClearIsRefusedBeforeTheCopy) {
  const testing::SandboxWorkingFolder working_folder;
  write_executable(sandbox().root() / "source", kSourceContent);
  set_env("TOVIMERA_PROXY_CORE_PATH", (sandbox().root() / "source").string());
  set_env("TOVIMERA_PROXY_SHA256", sha256_hex(kSourceContent));
  set_env("TOVIMERA_PROXY_VERSION", "2.0");
  for (const fs::path& folder : testing::refused_install_folders()) {
    SCOPED_TRACE("install folder \"" + folder.string() + "\"");
    set_env("TOVIMERA_PROXY_INSTALL_DIR", folder.string());
    const std::vector<std::string> before = testing::entries_in_reach();
    Result<ProxyCoreApplyResult> refused = load_proxy_core_plan();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().starts_with(testing::install_folder_refusal(folder)))
        << refused.error();
    EXPECT_EQ(testing::entries_in_reach(), before);
  }
}

TEST(ProxyCorePlan, ANameThatLeavesTheInstallFolderIsRefusedBeforeTheCopy) {
  write_executable(sandbox().root() / "source", kSourceContent);
  set_env("TOVIMERA_PROXY_CORE_PATH", (sandbox().root() / "source").string());
  set_env("TOVIMERA_PROXY_SHA256", sha256_hex(kSourceContent));
  const fs::path bashrc = sandbox().home() / ".bashrc";
  write_file(bashrc, "export PATH\n");
  fs::permissions(bashrc, fs::perms(0600));
  const fs::path install = sandbox().home() / "inst" / "a";
  const fs::path elsewhere = sandbox().root() / "elsewhere";
  fs::create_directories(install);
  fs::create_directories(elsewhere);
  // Two links inside the install folder: "to-home" reaches the home, refused as an install folder,
  // and "to-elsewhere" reaches another folder, refused as a linked folder naming its target.
  fs::create_directory_symlink(sandbox().home(), install / "to-home");
  fs::create_directory_symlink(elsewhere, install / "to-elsewhere");
  set_env("TOVIMERA_PROXY_INSTALL_DIR", install.string());

  // The executable name and the version must each be a single plain file name. An absolute path,
  // "bin/core", "..", "../..", "." and "/tmp" are all refused with the offending text quoted.
  const struct {
    const char* version;
    std::string executable_name;
    std::string error;
  } cases[] = {
      {"2.0", bashrc.string(),
       "proxy core executable name must be a single file name; got \"" + bashrc.string() + "\""},
      {"2.0", "bin/core", R"(proxy core executable name must be a single file name; got "bin/core")"},
      {"2.0", "..", R"(proxy core executable name must be a single file name; got "..")"},
      {"../..", "proxy-core.exe", R"(proxy core version must be a single file name; got "../..")"},
      {".", "proxy-core.exe", R"(proxy core version must be a single file name; got ".")"},
      {"/tmp", "proxy-core.exe", R"(proxy core version must be a single file name; got "/tmp")"},
      {"to-home", "proxy-core.exe", testing::install_folder_refusal(install / "to-home")},
      {"to-elsewhere", "proxy-core.exe",
       testing::linked_folder_refusal(install / "to-elsewhere", elsewhere)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.executable_name);
    set_env("TOVIMERA_PROXY_VERSION", c.version);
    set_env("TOVIMERA_PROXY_EXECUTABLE_NAME", c.executable_name);
    const std::vector<std::string> before = testing::entries_in_reach();
    Result<ProxyCoreApplyResult> refused = load_proxy_core_plan();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().starts_with(c.error)) << refused.error();
    EXPECT_EQ(testing::entries_in_reach(), before);
  }
  // The absolute-name case pointed at .bashrc, so its content and its 0600 mode must survive
  // unchanged.
  EXPECT_EQ(read_file(bashrc), "export PATH\n");
  EXPECT_EQ(testing::file_mode(bashrc), 0600u);
}

TEST(ProxyCorePlan, AnErrorKeepsThePreviousPolicyFile) {
  ASSERT_TRUE(load_proxy_core_plan().ok());
  const std::string before = read_file(policy_path());

  // A source that is missing, then one whose copy fails (a file stands where
  // the install folder should be).
  set_env("TOVIMERA_PROXY_CORE_PATH", (sandbox().root() / "missing").string());
  ASSERT_FALSE(load_proxy_core_plan().ok());
  EXPECT_EQ(read_file(policy_path()), before);

  write_executable(sandbox().root() / "source", kSourceContent);
  // A plain file where the install folder should be makes the copy fail after the digest check
  // passes, so the failure comes from the filesystem.
  write_file(sandbox().root() / "blocked", "a file, not a folder");
  set_env("TOVIMERA_PROXY_CORE_PATH", (sandbox().root() / "source").string());
  set_env("TOVIMERA_PROXY_SHA256", sha256_hex(kSourceContent));
  set_env("TOVIMERA_PROXY_INSTALL_DIR", (sandbox().root() / "blocked").string());
  Result<ProxyCoreApplyResult> failed = load_proxy_core_plan();
  ASSERT_FALSE(failed.ok());
  // The operating system's error text is passed through unchanged as the plan's error.
  EXPECT_EQ(failed.error(), "Not a directory (os error 20)");
  EXPECT_EQ(read_file(policy_path()), before);

  // Only the policy file remains in the proxy home, so the failed attempts left no runtime folder
  // or partial files behind.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(proxy_home())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"proxy-core-policy.json"});
}

TEST(ProxyCorePlan, EnvPort) {
  // Surrounding white space, including ideographic spaces, is trimmed. One leading '+' and leading
  // zeros are accepted, and "0" gives port 0. Anything else yields the default 1234: values above
  // 65535, overflow, a minus sign, a doubled sign, a bare '+', trailing letters, inner spaces,
  // blank or empty text, and an invalid byte.
  const std::pair<const char*, uint16_t> cases[] = {
      {" 8080 ", 8080}, {"+8080", 8080}, {"0", 0},         {"000080", 80},
      {"65535", 65535}, {"65536", 1234}, {"99999999999999999999", 1234},
      {"-1", 1234},     {"++80", 1234},  {"+", 1234},      {"80a", 1234},
      {"8 0", 1234},    {"   ", 1234},   {"", 1234},       {"\xff" "80", 1234},
      {"\xE3\x80\x80" "443\xE3\x80\x80", 443},  // ideographic spaces are white space
  };
  for (const auto& [value, port] : cases) {
    set_env("TOVIMERA_TEST_PORT", value);
    EXPECT_EQ(env_port("TOVIMERA_TEST_PORT", 1234), port) << value;
  }
  testing::unset_env("TOVIMERA_TEST_PORT");
  // An unset variable also yields the default.
  EXPECT_EQ(env_port("TOVIMERA_TEST_PORT", 1234), 1234);
}

// Only exactly 64 hex digits, in either case, pass. Sixty-three or 65 characters, a non-hex
// character, a leading space and empty text all fail.
TEST(ProxyCorePlan, Sha256TextCheck) {
  const std::string digest = sha256_hex("x");
  const std::pair<std::string, bool> cases[] = {
      {digest, true},
      {upper(digest), true},
      {digest.substr(0, 63), false},
      {digest + "0", false},
      {digest.substr(0, 63) + "g", false},
      {" " + digest.substr(1), false},
      {"", false},
  };
  for (const auto& [text, valid] : cases) {
    Status checked = check_sha256_text(text);
    EXPECT_EQ(checked.ok(), valid) << text;
    if (!checked) {
      // Every rejection carries the same message, matching the table's "proxy core sha256 is
      // invalid" rows.
      EXPECT_EQ(checked.error(), "proxy core sha256 is invalid");
    }
  }
}

}  // namespace
}  // namespace tovimera
