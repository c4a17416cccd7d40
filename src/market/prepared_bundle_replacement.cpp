/*
 * Replaces the versioned folder of an app's prepared bundle by a staged swap. The pre-fetch check
 * and the swap both go through replaceable_bundle_folder, so they judge the same folder by the
 * same rules. The new bundle is prepared into a uniquely named hidden sibling without any lock,
 * and only the renames run under the app's file lock. The old folder moves to a second hidden
 * sibling, the staged one moves in, and the old one is removed after unlocking. Every rename goes
 * through a FolderRename, which the production entry point fills with rename_folder.
 */
#include "market/prepared_bundle_replacement.h"

#include <string>

#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "market/app_file_lock.h"
#include "market/bundle_prepare_internal.h"
#include "market/prepared_bundle_replacement_internal.h"
#include "platform/guarded_removal.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

std::error_code rename_folder(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  return error;
}

Error cache_removal_error(const ManagedBundleSpec& spec, const fs::path& folder,
                          const std::string& reason) {
  return Error{ErrorCode::kIo, "failed to remove " + spec.display_name + " prepared bundle cache " +
                                   path_text(folder) + ": " + reason};
}

// A hidden sibling of the versioned folder that no other call names.
Result<InstallFolder> sibling_of_version(const ManagedBundleSpec& spec, std::string_view role) {
  Result<InstallFolder> install = bundle_install_folder(spec);
  if (!install) return install;
  // For version 1.2 and role staged the name is .1.2.staged-<token>; the fresh token keeps
  // concurrent replacements from colliding.
  return install->folder(version_field(spec), "." + spec.version + "." + std::string(role) + "-" +
                                                  unique_write_token());
}

bool exists_as_entry(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link in the folder's place counts as present; a
  // status that cannot be read counts as absent.
  return fs::exists(fs::symlink_status(path, error));
}

// The staged or replaced folder is this call's own; a failure to remove it
// leaves a hidden folder that holds a receipt, which uninstall takes.
void discard(const fs::path& folder) { static_cast<void>(remove_tree_guarded(folder)); }

// The versioned folder when it may be replaced, as check_replaceable_bundle_folder says.
Result<InstallFolder> replaceable_bundle_folder(const ManagedBundleSpec& spec) {
  Result<InstallFolder> install = bundle_install_folder(spec);
  if (!install) return install;
  Result<fs::path> prepared = prepared_file_path(spec);
  if (!prepared) return std::move(prepared).take_error();
  Result<InstallFolder> versioned = install->folder(version_field(spec), spec.version);
  // This refusal is reported in the cache-removal wording and names the prepared file's parent
  // folder.
  if (!versioned) return cache_removal_error(spec, prepared->parent_path(), versioned.error());
  return versioned;
}

}  // namespace

Status check_replaceable_bundle_folder(const ManagedBundleSpec& spec) {
  if (Result<InstallFolder> versioned = replaceable_bundle_folder(spec); !versioned) {
    return std::move(versioned).take_error();
  }
  return ok_status();
}

Result<ManagedAppBundleStatus> replace_prepared_bundle_with(const ManagedBundleSpec& spec,
                                                            const fs::path& source,
                                                            const FolderRename& rename) {
  // Every folder that the swap writes into or renames, judged by the guard.
  Result<InstallFolder> versioned = replaceable_bundle_folder(spec);
  if (!versioned) return std::move(versioned).take_error();
  Result<InstallFolder> staged_folder = sibling_of_version(spec, "staged");
  if (!staged_folder) return std::move(staged_folder).take_error();
  Result<InstallFolder> replaced_folder = sibling_of_version(spec, "replaced");
  if (!replaced_folder) return std::move(replaced_folder).take_error();
  const fs::path& folder = versioned->path();
  const fs::path& staged = staged_folder->path();
  const fs::path& replaced = replaced_folder->path();

  // Prepared before the lock, so the slow preparation never holds the app's files, and the live
  // folder is untouched until the renames.
  Result<ManagedAppBundleStatus> status = prepare_bundle_into(spec, source, *staged_folder, {});
  if (!status) {
    discard(staged);
    return status;
  }

  std::unique_lock<std::mutex> files_lock = lock_app_files(spec.app_id);
  // On a first install there is nothing to move aside or to restore.
  const bool had_folder = exists_as_entry(folder);
  if (had_folder) {
    if (const std::error_code error = rename(folder, replaced)) {
      files_lock.unlock();
      discard(staged);
      return cache_removal_error(spec, folder, io_error_text(error));
    }
  }
  if (const std::error_code error = rename(staged, folder)) {
    // The move back's own error is dropped; the error reported is that of the failed move-in.
    if (had_folder) static_cast<void>(rename(replaced, folder));
    files_lock.unlock();
    discard(staged);
    return Error{ErrorCode::kIo, io_error_text(error)};
  }
  // Unlocked before the old tree is removed, since that tree is no longer under the versioned
  // name; a failed removal does not fail the update.
  files_lock.unlock();
  if (had_folder) discard(replaced);
  return status;
}

Result<ManagedAppBundleStatus> replace_prepared_bundle(const ManagedBundleSpec& spec,
                                                       const fs::path& source) {
  return replace_prepared_bundle_with(spec, source, rename_folder);
}

}  // namespace tovimera
