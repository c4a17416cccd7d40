#include "codex/switch_core.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "account/model_gateway.h"
#include "account/plans.h"
#include "account/session_token.h"
#include "codex/cc_switch_bridge.h"
#include "codex/codex_documents.h"
#include "codex/codex_homes.h"
#include "codex/switch_core_internal.h"
#include "common/env.h"
#include "common/file_transaction.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/unix_time.h"
#include "common/user_version_copy.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAllowOverwriteSwitch = "TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX";
constexpr const char* kConfigFileName = "config.toml";
constexpr const char* kAuthFileName = "auth.json";

// One file of the Codex pair and the marker that makes it the system's.
struct CodexFile {
  const char* name;
  bool (*ours)(std::string_view text);
};
constexpr CodexFile kCodexPair[] = {{kConfigFileName, config_toml_has_managed_marker},
                                    {kAuthFileName, auth_json_has_managed_marker}};

// What a home holds in a file's place.
enum class FoundFile { kNone, kOurs, kUsers };

// Read errors end the call.
Result<FoundFile> found_file(const fs::path& home, const CodexFile& file) {
  Result<std::optional<std::string>> text = read_optional_text(home / file.name);
  if (!text) return std::move(text).take_error();
  if (!text->has_value()) return FoundFile::kNone;
  return file.ours(**text) ? FoundFile::kOurs : FoundFile::kUsers;
}

// The desktop app's own Codex home, and what happened to the user's files
// there. Files moved into a backup go back when a later step fails.
struct DesktopAppTarget {
  std::optional<fs::path> home;
  std::optional<std::string> skipped;
  std::optional<fs::path> backup;
  std::vector<std::string> moved;   // file names now in the backup
  std::vector<std::string> absent;  // file names the home did not hold
  bool written = false;

  fs::path config_path() const { return *home / kConfigFileName; }
  fs::path auth_path() const { return *home / kAuthFileName; }
};

// Like the profile writers' gateway base, except that a value of slashes
// alone falls back to the built-in base rather than the empty text.
std::string codex_gateway_base_url() {
  std::string url = gateway_base_url();
  return url.empty() ? built_in_gateway_base_url() : url;
}

// Whether the Codex home's pair is the system's own (or absent): one marked
// file is enough. Read errors end the call.
Result<bool> pair_is_ours_or_absent(const fs::path& home) {
  bool ours = false;
  bool users = false;
  for (const CodexFile& file : kCodexPair) {
    Result<FoundFile> found = found_file(home, file);
    if (!found) return std::move(found).take_error();
    ours = ours || *found == FoundFile::kOurs;
    users = users || *found == FoundFile::kUsers;
  }
  return ours || !users;
}

// A file of the user's beside our marked one is still the user's: its
// version is kept beside it before the pair is replaced.
Status keep_user_files(const fs::path& home) {
  for (const CodexFile& file : kCodexPair) {
    if (Status kept = keep_user_version(home / file.name, file.ours); !kept) return kept;
  }
  return ok_status();
}

bool has_name(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::string refusal_text(const fs::path& config_path) {
  const fs::path folder = config_path.parent_path();
  return "existing Codex config is not managed by TOVIMERA; refusing to overwrite personal "
         "Codex/cc-switch settings at " +
         (folder.empty() ? std::string(".") : path_text(folder)) +
         ". Set TOVIMERA_CODEX_HOME to a dedicated directory or enable "
         "TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX=1 explicitly.";
}

// backup-<secs> in tovimera-backup; a second backup in the same second gets
// "-1", "-2", ... so it never replaces the first one's files. Owner-only:
// the user's auth.json holds a key, and its own mode stays as it was.
Result<fs::path> create_backup_folder(const fs::path& app_home, uint64_t seconds) {
  const fs::path root = app_home / "tovimera-backup";
  const std::string name = "backup-" + std::to_string(seconds);
  const auto failed = [](const fs::path& folder, const std::string& reason) {
    return Error{"failed to create Codex config backup directory " + path_text(folder) + ": " +
                 reason};
  };
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return failed(root / name, io_error_text(error));
  for (unsigned suffix = 0;; ++suffix) {
    const fs::path folder = root / (suffix == 0 ? name : name + "-" + std::to_string(suffix));
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return failed(folder, os_error_text(errno));
  }
}

// Puts the user's files back where a backup was made, replacing what this
// call wrote there; a file of ours found there keeps the new version. Best
// effort: the call is already failing.
void put_back_user_pair(const DesktopAppTarget& app) {
  if (!app.backup) return;
  for (const CodexFile& file : kCodexPair) {
    const fs::path at_home = *app.home / file.name;
    if (has_name(app.moved, file.name)) {
      std::rename((*app.backup / file.name).c_str(), at_home.c_str());
    } else if (app.written && has_name(app.absent, file.name)) {
      std::remove(at_home.c_str());
    }
  }
  std::error_code ignored;
  fs::remove(*app.backup, ignored);
  fs::remove(app.backup->parent_path(), ignored);
}

// Moves each file of the user's out of the desktop app home, judged file by
// file: one beside our marked partner is the user's all the same.
Status back_up_user_files(DesktopAppTarget& app) {
  std::vector<const char*> users;
  for (const CodexFile& file : kCodexPair) {
    Result<FoundFile> found = found_file(*app.home, file);
    if (!found) return std::move(found).take_error();
    if (*found == FoundFile::kUsers) users.push_back(file.name);
    if (*found == FoundFile::kNone) app.absent.push_back(file.name);
  }
  if (users.empty()) return ok_status();
  Result<uint64_t> now = unix_time_secs();
  if (!now) return Error{"system clock error: " + now.error()};
  Result<fs::path> folder = create_backup_folder(*app.home, *now);
  if (!folder) return std::move(folder).take_error();
  app.backup = *folder;
  for (const char* name : users) {
    Result<bool> moved = move_into_backup(*app.home / name, *folder / name);
    if (!moved) {
      put_back_user_pair(app);
      app.backup.reset();
      return std::move(moved).take_error();
    }
    // The user's files keep their own modes (a link stays a link): the
    // owner-only folder is what keeps them private.
    if (*moved) app.moved.push_back(name);
  }
  return ok_status();
}

// auth.json, then config.toml. When the second write fails the first file
// is put back as it was, so the pair never mixes old and new.
Status write_codex_pair(const fs::path& auth_path, const std::string& auth_text,
                        const fs::path& config_path, const std::string& config_text) {
  FileTransaction pair;
  pair.stage(auth_path, auth_text, kSecretFileMode);
  pair.stage(config_path, config_text);
  return pair.commit();
}

DesktopAppTarget desktop_app_target() {
  DesktopAppTarget app;
  const std::vector<fs::path> candidates = user_home_candidates();
  if (candidates.empty()) app.skipped = "user home not found";
  else app.home = candidates.front() / ".codex";
  return app;
}

void copy_bridge_fields(const CcSwitchBridgeResult& bridge, SwitchCoreResult& result) {
  result.cc_switch_home = path_text(bridge.home);
  result.cc_switch_settings_path = path_text(bridge.settings_path);
  result.cc_switch_config_path = path_text(bridge.config_path);
  result.cc_switch_database_path = path_text(bridge.database_path);
  result.cc_switch_database_written = bridge.database_written;
  result.cc_switch_default_home = optional_path_text(bridge.default_home);
  result.cc_switch_default_bridge_written = bridge.default_bridge_written;
  result.cc_switch_default_bridge_skipped = bridge.default_bridge_skipped;
  result.cc_switch_default_database_path = optional_path_text(bridge.default_database_path);
  result.cc_switch_default_database_written = bridge.default_database_written;
  result.cc_switch_default_provider_merged = bridge.default_provider_merged;
  result.cc_switch_default_current_preserved = bridge.default_current_preserved;
}

}  // namespace

Result<bool> move_into_backup(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno == ENOENT && ::access(from.c_str(), F_OK) != 0) return false;
  return Error{"failed to back up " + path_text(from) + " to " + path_text(to) + ": " +
               os_error_text(errno)};
}

Result<SwitchCoreResult> switch_core_apply(std::string_view plan, std::string_view session_token,
                                           const fs::path& codex_home) {
  const fs::path home = !env_flag_truthy(kAllowOverwriteSwitch) && is_personal_codex_home(codex_home)
                            ? default_managed_codex_home()
                            : codex_home;
  Result<std::string> model = managed_model_for_plan(plan);
  if (!model) return std::move(model).take_error();
  const SessionToken session(session_token);
  if (session.is_blank()) return Error{"missing TOVIMERA session token"};
  const std::string token(session.trimmed());
  const std::string base_url = codex_gateway_base_url();
  const fs::path config_path = home / kConfigFileName;
  const fs::path auth_path = home / kAuthFileName;

  if (!env_flag_truthy(kAllowOverwriteSwitch)) {
    Result<bool> ours = pair_is_ours_or_absent(home);
    if (!ours) return std::move(ours).take_error();
    if (!*ours) return Error{refusal_text(config_path)};
    if (Status kept = keep_user_files(home); !kept) return std::move(kept).take_error();
  }

  Result<std::string> auth_text = build_codex_auth_json(token, plan);
  if (!auth_text) return std::move(auth_text).take_error();
  const std::string config_text = build_codex_config_toml(*model, base_url);

  DesktopAppTarget app = desktop_app_target();
  if (app.home && !env_flag_truthy(kAllowOverwriteSwitch)) {
    if (Status backed_up = back_up_user_files(app); !backed_up) {
      return std::move(backed_up).take_error();
    }
  }

  // From here on a failure puts the user's backed-up pair back.
  if (Status written = write_codex_pair(auth_path, *auth_text, config_path, config_text);
      !written) {
    put_back_user_pair(app);
    return std::move(written).take_error();
  }
  if (app.home) {
    if (Status written =
            write_codex_pair(app.auth_path(), *auth_text, app.config_path(), config_text);
        !written) {
      put_back_user_pair(app);
      return std::move(written).take_error();
    }
    app.written = true;
  }
  Result<CcSwitchBridgeResult> bridge = bridge_cc_switch(home, plan, *model, base_url, token);
  if (!bridge) {
    put_back_user_pair(app);
    return std::move(bridge).take_error();
  }

  SwitchCoreResult result;
  result.provider_id = kCodexProviderId;
  result.plan = std::string(plan);
  result.model = *model;
  result.base_url = base_url;
  result.codex_home = path_text(home);
  result.config_path = path_text(config_path);
  result.auth_path = path_text(auth_path);
  if (app.home) {
    result.codex_app_home = path_text(*app.home);
    result.codex_app_config_path = path_text(app.config_path());
    result.codex_app_auth_path = path_text(app.auth_path());
  }
  result.codex_app_backup_path = optional_path_text(app.backup);
  result.codex_app_bridge_written = app.written;
  result.codex_app_bridge_skipped = app.skipped;
  copy_bridge_fields(*bridge, result);
  result.session_token_present = true;
  result.native_frontend_visible = false;
  return result;
}

}  // namespace tovimera
