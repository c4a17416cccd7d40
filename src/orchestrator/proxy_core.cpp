/*
 * Prepares the proxy core: reads its settings from environment variables, picks the command that
 * runs it, and writes the policy file that command reads. `apply_proxy_core_policy` builds the
 * policy, then `choose_executable` tries, in order, a command override, a source file installed
 * after its SHA-256 is checked, an executable already installed under the versioned folder, and a
 * keep-alive placeholder unless the core is required. The chosen runtime record is embedded in the
 * policy JSON, which is written atomically and returned with the policy. The lookup path and the
 * install target both join version and executable name as single path components under the install
 * folder.
 */
#include "orchestrator/proxy_core.h"

#include <system_error>

#include "build_settings.h"
#include "common/env.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/sha256.h"
#include "common/single_path_component.h"
#include "common/text.h"
#include "common/verified_install.h"
#include "orchestrator/proxy_core_internal.h"
#include "platform/install_folder_guard.h"
#include "platform/keep_alive_command.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kDefaultHttpPort = 18080;
constexpr uint16_t kDefaultSocksPort = 18081;
constexpr std::string_view kDefaultMode = "codex-only";
constexpr std::string_view kPolicyFileName = "proxy-core-policy.json";
constexpr std::string_view kDefaultExecutableName = "proxy-core.exe";

// No value gives no list, so the caller's default applies; otherwise the value is split on white
// space into separate words.
std::optional<std::vector<std::string>> env_words(std::string_view variable) {
  const std::optional<std::string> value = optional_env(variable);
  if (!value) return std::nullopt;
  std::vector<std::string> words;
  for (std::string_view word : split_white_space(*value)) words.emplace_back(word);
  return words;
}

fs::path proxy_home() {
  if (std::optional<std::string> home = raw_env("TOVIMERA_PROXY_HOME")) return *home;
  return data_dir() / "proxy-core";
}

ProxyCoreConfig read_proxy_core_config() {
  const fs::path home = proxy_home();
  ProxyCoreConfig config;
  // The policy file always sits in the proxy home, and the default run arguments point the core at
  // exactly this path.
  config.policy_path = home / kPolicyFileName;
  config.version = optional_env("TOVIMERA_PROXY_VERSION")
                       .value_or(std::string(build_settings::kSystemVersion) + "-proxy-core");
  const std::optional<std::string> install_dir = raw_env("TOVIMERA_PROXY_INSTALL_DIR");
  // Without an explicit install folder, executables go under `runtime` in the proxy home.
  config.install_dir = install_dir ? fs::path(*install_dir) : home / "runtime";
  config.executable_name =
      optional_env("TOVIMERA_PROXY_EXECUTABLE_NAME").value_or(std::string(kDefaultExecutableName));
  if (std::optional<std::string> source = raw_env("TOVIMERA_PROXY_CORE_PATH")) {
    config.source_path = fs::path(*source);
  }
  config.expected_sha256 = optional_env("TOVIMERA_PROXY_SHA256");
  // When set, this wins over the source, installed and placeholder branches in
  // `choose_executable`.
  config.command_override = env_words("VIMERA_PROXY_CMD");
  // Without TOVIMERA_PROXY_RUN_ARGS the core is started as `<executable> --config <policy path>`.
  config.run_args = env_words("TOVIMERA_PROXY_RUN_ARGS")
                        .value_or(std::vector<std::string>{"--config",
                                                           path_text(config.policy_path)});
  // When true, a missing or unverified installed executable is an error instead of falling back.
  config.require_proxy_core = env_flag_truthy("TOVIMERA_REQUIRE_PROXY_CORE");
  return config;
}

std::string default_subscription_url() {
  // Used only when TOVIMERA_PROXY_SUBSCRIPTION_URL is not set at the time the policy file is
  // written.
  return std::string("https://") + build_settings::kAccountHost + "/proxy/subscription";
}

ProxyCorePolicy build_policy() {
  ProxyCorePolicy policy;
  policy.mode = optional_env("TOVIMERA_PROXY_MODE").value_or(std::string(kDefaultMode));
  // A value that is not a plain decimal number up to 65535 gives 18080 and 18081 instead.
  policy.local_http_port = env_port("TOVIMERA_PROXY_HTTP_PORT", kDefaultHttpPort);
  policy.local_socks_port = env_port("TOVIMERA_PROXY_SOCKS_PORT", kDefaultSocksPort);
  // Fixed here; no environment variable changes the allowed processes.
  policy.allowed_processes = {"codex", "tovimera"};
  return policy;
}

// The runtime of the override and placeholder branches: no executable file.
ExecutableRecord runtime_without_executable(const ProxyCoreConfig& config) {
  // Executable path, digest, verification and installed flag keep their defaults, since no file is
  // checked on these branches.
  ExecutableRecord runtime;
  runtime.version = config.version;
  runtime.install_dir = path_text(config.install_dir);
  runtime.expected_sha256 = config.expected_sha256;
  return runtime;
}

std::string mismatch_text(const std::string& expected, const std::string& actual) {
  return "proxy core sha256 mismatch: expected " + expected + ", got " + actual;
}

// A path that cannot even be looked up (a name too long, a symbolic link
// loop, a folder that may not be searched) is simply not an existing file.
bool is_existing_regular_file(const fs::path& path) {
  std::error_code ignored;
  // `is_regular_file` follows symbolic links, so a link to a regular file counts as one.
  return fs::is_regular_file(path, ignored);
}

constexpr std::string_view kVersionField = "proxy core version";
constexpr std::string_view kExecutableNameField = "proxy core executable name";

// Where an installed executable is looked for:
// `install_dir`/`version`/`executable_name`, each name one plain file name,
// so that neither leads the check out of the install folder. Joined as the
// install-folder guard joins them for an install, so both name one place.
Result<fs::path> installed_executable_path(const ProxyCoreConfig& config) {
  // An install folder `runtime`, version `<v>` and name `proxy-core.exe` give
  // `runtime/<v>/proxy-core.exe`; a version or name that is not one plain component is an error.
  Result<fs::path> versioned =
      join_single_path_component(config.install_dir, kVersionField, config.version);
  if (!versioned) return versioned;
  return join_single_path_component(*versioned, kExecutableNameField, config.executable_name);
}

// The same place for the install: the way there judged by the install-folder
// guard, so the copy never lands in a folder that no removal could clear.
Result<InstallFile> executable_target(const ProxyCoreConfig& config) {
  // Each level must pass before the next name is joined, and the first failure is returned.
  Result<InstallFolder> install = InstallFolder::checked(config.install_dir);
  if (!install) return std::move(install).take_error();
  Result<InstallFolder> versioned = install->folder(kVersionField, config.version);
  if (!versioned) return std::move(versioned).take_error();
  return versioned->file(kExecutableNameField, config.executable_name);
}

// Branch 2: install the configured source file as the target. It keeps the
// source's own permission bits, given only once the copy is verified.
Result<ExecutableRecord> install_from_source(const ProxyCoreConfig& config,
                                             const fs::path& source, const InstallFile& target) {
  // Source existence, presence of an expected digest and its format are all checked before
  // anything is copied.
  if (!is_existing_regular_file(source)) {
    return Error{"proxy core source does not exist: " + path_text(source)};
  }
  if (!config.expected_sha256) {
    return Error{"TOVIMERA_PROXY_SHA256 is required when proxy core path is set"};
  }
  const std::string& expected = *config.expected_sha256;
  if (Status valid = check_sha256_text(expected); !valid) return std::move(valid).take_error();
  Result<VerifiedInstall> installed =
      install_verified_file(source, target.path(), expected, kSourceFileMode);
  if (!installed) return std::move(installed).take_error();
  // A mismatch is reported with both digests rather than returning a record.
  if (!installed->matched) return Error{mismatch_text(expected, installed->sha256)};
  // `verified` is recomputed from the two digests there, which here already match.
  return build_proxy_core_result(config, target.path(), source, std::move(installed->sha256),
                                 "installed verified proxy core");
}

// Branch 3: an executable is already installed at the target.
Result<ExecutableRecord> use_installed(const ProxyCoreConfig& config, const fs::path& target) {
  // The installed file is always hashed, so the record carries its digest even when none is
  // expected.
  Result<std::string> actual = sha256_file_hex(target);
  if (!actual) return std::move(actual).take_error();
  bool verified = false;
  if (config.expected_sha256) {
    // A malformed expected digest is an error even when the core is optional.
    if (Status valid = check_sha256_text(*config.expected_sha256); !valid) {
      return std::move(valid).take_error();
    }
    verified = sha256_equal(*actual, *config.expected_sha256);
  }
  // Without an expected digest, or on a mismatch, an optional core is still used and the message
  // says it is unverified.
  if (!verified && config.require_proxy_core) {
    return Error{"installed proxy core is present but checksum is not verified"};
  }
  return build_proxy_core_result(config, target, std::nullopt, std::move(*actual),
                                 verified ? "using verified installed proxy core"
                                          : "using installed proxy core without checksum "
                                            "verification");
}

Result<ExecutableRecord> choose_executable(const ProxyCoreConfig& config) {
  // No file is checked and the install folder is not validated; the source path is only reported.
  if (config.command_override) {
    ExecutableRecord runtime = runtime_without_executable(config);
    runtime.source_path = optional_path_text(config.source_path);
    runtime.command = *config.command_override;
    runtime.message = "using VIMERA_PROXY_CMD override";
    return runtime;
  }
  // A configured source is installed even when an executable already exists at the target.
  if (config.source_path) {
    Result<InstallFile> target = executable_target(config);
    if (!target) return std::move(target).take_error();
    return install_from_source(config, *config.source_path, *target);
  }
  Result<fs::path> installed = installed_executable_path(config);
  // A bad version or name stops here, before the placeholder could be chosen.
  if (!installed) return std::move(installed).take_error();
  if (is_existing_regular_file(*installed)) return use_installed(config, *installed);
  if (config.require_proxy_core) {
    return Error{"proxy core is required but no verified proxy core is installed"};
  }
  ExecutableRecord runtime = runtime_without_executable(config);
  runtime.fallback = true;
  // The placeholder runs in place of a real core, and `fallback` marks it so.
  runtime.command = keep_alive_placeholder_command();
  runtime.message = "using development fallback command because no proxy core is configured";
  return runtime;
}

Json policy_file_json(const ProxyCorePolicy& policy, const ExecutableRecord& runtime) {
  Json json = Json::object();
  // Read when the file is written, not taken from `ProxyCoreConfig`.
  json["subscription_url"] =
      optional_env("TOVIMERA_PROXY_SUBSCRIPTION_URL").value_or(default_subscription_url());
  json["mode"] = policy.mode;
  json["codex_only"] = policy.codex_only;
  json["native_frontend_visible"] = policy.native_frontend_visible;
  json["local_http_port"] = policy.local_http_port;
  json["local_socks_port"] = policy.local_socks_port;
  json["allowed_processes"] = json_list(policy.allowed_processes);
  // Written with these fixed values whatever the policy holds.
  json["deny_system_wide_proxy"] = true;
  json["expose_user_config"] = false;
  json["runtime"] = runtime.to_json();
  return json;
}

}  // namespace

Result<ProxyCoreApplyResult> load_proxy_core_plan() {
  return apply_proxy_core_policy(read_proxy_core_config());
}

Result<ProxyCoreApplyResult> apply_proxy_core_policy(ProxyCoreConfig config) {
  // The policy is built before the executable is chosen; if the choice fails, no policy file is
  // written.
  ProxyCorePolicy policy = build_policy();
  Result<ExecutableRecord> runtime = choose_executable(config);
  if (!runtime) return std::move(runtime).take_error();
  // The policy file is the system's own: a link in its place gives way.
  if (Status written = write_json_pretty_atomically(config.policy_path,
                                                    policy_file_json(policy, *runtime),
                                                    kPlainFileMode, LinkAtPath::kReplaceLink);
      !written) {
    return std::move(written).take_error();
  }
  // The result is built only after the policy file has been written.
  return ProxyCoreApplyResult::from_runtime(path_text(config.policy_path), std::move(policy),
                                             std::move(*runtime));
}

ExecutableRecord build_proxy_core_result(const ProxyCoreConfig& config,
                                         const fs::path& executable_path,
                                         const std::optional<fs::path>& source_path,
                                         std::string actual_sha256, std::string message) {
  ExecutableRecord runtime;
  runtime.version = config.version;
  runtime.install_dir = path_text(config.install_dir);
  runtime.executable_path = path_text(executable_path);
  runtime.source_path = optional_path_text(source_path);
  runtime.expected_sha256 = config.expected_sha256;
  // Verified only when an expected digest exists and equals the actual one; with none expected
  // this is false.
  runtime.verified =
      config.expected_sha256 && sha256_equal(*config.expected_sha256, actual_sha256);
  runtime.actual_sha256 = std::move(actual_sha256);
  // Set for installed and freshly copied executables alike.
  runtime.installed = true;
  // The command is the executable path followed by the configured run arguments.
  runtime.command.push_back(path_text(executable_path));
  runtime.command.insert(runtime.command.end(), config.run_args.begin(), config.run_args.end());
  runtime.message = std::move(message);
  return runtime;
}

uint16_t env_port(std::string_view variable, uint16_t default_port) {
  const std::optional<std::string> value = raw_env(variable);
  // Unset or invalid UTF-8 gives the default rather than an error.
  if (!value || !is_valid_utf8(*value)) return default_port;
  std::string_view digits = trim_white_space(*value);
  // One leading '+' is allowed: "+8080" gives 8080, while "+" or blank text gives the default.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return default_port;
  uint32_t port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return default_port;
    port = port * 10 + static_cast<uint32_t>(c - '0');
    // Checked after every digit, so a long digit string cannot overflow `port`: "70000" exceeds
    // 65535 at its fifth digit and gives the default. "0" and leading zeros pass, so "0080" is 80.
    if (port > 65535) return default_port;
  }
  return static_cast<uint16_t>(port);
}

Status check_sha256_text(std::string_view text) {
  // Checks the text's form only; comparing digests is done separately by `sha256_equal`.
  if (!is_sha256_text(text)) return Error{"proxy core sha256 is invalid"};
  return ok_status();
}

}  // namespace tovimera
