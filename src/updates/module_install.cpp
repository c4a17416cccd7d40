#include "updates/module_install.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/file_copy.h"
#include "common/io_error.h"
#include "common/json_record.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/single_path_component.h"
#include "common/unix_time.h"
#include "common/verified_install.h"
#include "platform/install_folder_guard.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// Copies the target to a backup path nobody uses yet: a second backup in
// the same second gets "-1", "-2", ... so it never overwrites the first,
// which may be the only copy of the original. The target is read through
// the own-file opener: a FIFO or device in its place is refused at once, and
// a link put there since it was looked at is refused, never followed.
Result<fs::path> make_backup(const fs::path& target) {
  Result<uint64_t> secs = unix_time_secs();
  if (!secs) return std::move(secs).take_error();
  Result<UniqueFd> source = open_own_file(target);
  struct stat info {};
  if (source && ::fstat(source->get(), &info) != 0) source = os_error(errno);
  if (!source) return Error{"failed to read " + path_text(target) + ": " + source.error()};
  const fs::path first = backup_path_for(target, *secs);
  for (unsigned suffix = 0;; ++suffix) {
    fs::path backup = first;
    if (suffix > 0) backup += "-" + std::to_string(suffix);
    std::error_code error;
    if (fs::exists(fs::symlink_status(backup, error))) continue;
    // A new file only (O_EXCL): a backup that appears meanwhile is never
    // overwritten. It keeps the original's permission bits.
    if (Status copied = copy_into_new_file(source->get(), backup, 0600); !copied) {
      return std::move(copied).take_error();
    }
    if (::chmod(backup.c_str(), info.st_mode & 07777) != 0) return os_error(errno);
    return backup;
  }
}

}  // namespace

fs::path modules_dir() { return data_dir() / "modules"; }

fs::path backup_path_for(const fs::path& target, uint64_t secs) {
  fs::path backup = target;
  backup.replace_extension("bak." + std::to_string(secs));
  return backup;
}

Result<InstalledArtifact> install_artifact(const fs::path& artifact, const fs::path& modules_folder,
                                           const std::string& name, const std::string& version,
                                           std::string_view expected_sha256) {
  Result<fs::path> own_folder = own_folder_below(modules_folder, "module name", name);
  if (!own_folder) return std::move(own_folder).take_error();
  const fs::path& folder = *own_folder;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error{io_error_text(error)};

  const std::string file_name = artifact.filename().string();
  if (!is_plain_path_component(file_name)) return Error{name + " artifact filename is invalid"};
  const fs::path target = folder / file_name;

  // A link at the module's place is no file of the system's: nothing it
  // names is read or kept, and the install replaces the link itself, so a
  // rollback removes the new file and restores nothing.
  std::optional<fs::path> backup;
  const fs::file_status existing = fs::symlink_status(target, error);
  if (fs::exists(existing) && !fs::is_symlink(existing)) {
    Result<fs::path> made = make_backup(target);
    if (!made) return std::move(made).take_error();
    backup = std::move(*made);
  }
  Result<VerifiedInstall> copied =
      install_verified_file(artifact, target, expected_sha256, kSourceFileMode);
  if (!copied) return std::move(copied).take_error();
  if (!copied->matched) return Error{name + " artifact hash mismatch"};

  InstalledArtifact installed;
  installed.result = AppliedModuleResult{
      name, version, path_text(target),
      backup ? std::optional<std::string>(path_text(*backup)) : std::nullopt};
  installed.rollback = RollbackEntry{target, backup};
  return installed;
}

void rollback_installed(const std::vector<RollbackEntry>& entries) {
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->backup_path) {
      // The backup is the system's own: a link in its place is not restored.
      Result<UniqueFd> backup = open_own_file(*entry->backup_path);
      if (backup) (void)copy_open_file_atomically(backup->get(), entry->installed_path);
    } else {
      std::error_code ignored;
      fs::remove(entry->installed_path, ignored);
    }
  }
}

Status write_current_version(const fs::path& modules_folder, const UpdateManifest& manifest) {
  Json modules = Json::array();
  for (const UpdateModule& module : manifest.modules) {
    Json entry = Json::object();
    entry["name"] = module.name;
    entry["version"] = module.version;
    modules.push_back(std::move(entry));
  }
  Json record = Json::object();
  record["version"] = manifest.version;
  record["released_at"] = manifest.released_at;
  record["modules"] = std::move(modules);
  // Through the managed writer, so a reader never sees half a file; the
  // record is the system's own, so a link in its place gives way.
  return write_text_atomically(modules_folder / "current-version.json", json_wire_text(record),
                               kPlainFileMode, LinkAtPath::kReplaceLink);
}

}  // namespace tovimera
