#include "updates/update_apply.h"

#include "common/io_error.h"
#include "common/path_from_text.h"
#include "common/paths.h"
#include "common/sha256.h"
#include "common/single_path_component.h"
#include "common/text.h"
#include "platform/install_folder_guard.h"
#include "updates/manifest_validation.h"
#include "updates/module_install.h"
#include "updates/update_policy.h"
#include "updates/update_signing_key.h"
#include "updates/update_source.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// The state of one apply: what was installed or skipped, and how to undo
// the installs should a later module fail.
class ApplyRun {
 public:
  ApplyRun(const UpdateManifest& manifest, fs::path modules_folder)
      : manifest_(manifest), modules_folder_(std::move(modules_folder)) {}

  const fs::path& modules_folder() const { return modules_folder_; }

  Status install(const fs::path& artifact, const UpdateModule& module) {
    Result<InstalledArtifact> installed =
        install_artifact(artifact, modules_folder_, module.name, module.version, module.sha256);
    if (!installed) return fail(std::move(installed).take_error());
    rollback_.push_back(installed->rollback);
    result_.installed_modules.push_back(std::move(installed->result));
    return ok_status();
  }

  void skip(const UpdateModule& module, std::string reason) {
    result_.skipped_modules.push_back(SkippedModuleResult{module.name, std::move(reason)});
  }

  // Ends the apply: every install of it is undone, newest first.
  Error fail(Error error) {
    rollback_installed(rollback_);
    return error;
  }

  // A required module ends the apply; an optional one is skipped.
  Status fail_or_skip(const UpdateModule& module, Error error, std::string skip_reason) {
    if (module.required) return fail(std::move(error));
    skip(module, std::move(skip_reason));
    return ok_status();
  }

  Result<ApplyUpdateResult> finish() {
    // Installs stay even when the record cannot be written.
    if (Status written = write_current_version(modules_folder_, manifest_); !written) {
      return std::move(written).take_error();
    }
    result_.accepted = true;
    result_.manifest_version = manifest_.version;
    result_.install_dir = path_text(modules_folder_);
    return std::move(result_);
  }

 private:
  const UpdateManifest& manifest_;
  fs::path modules_folder_;
  std::vector<RollbackEntry> rollback_;
  ApplyUpdateResult result_;
};

Status require_accepted(const UpdateCheckResult& check) {
  if (check.accepted) return ok_status();
  return Error{check.rejection_reason.value_or(default_rejection_reason())};
}

Status create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error{io_error_text(error)};
  return ok_status();
}

Error hash_mismatch(const UpdateModule& module) {
  return Error{module.name + " artifact hash mismatch"};
}

// The file name a download is saved under: the url's last segment, or the
// module's name when that is empty or holds a backslash. Other names that
// are not one plain component would leave the download folder and are
// refused.
Result<std::string> download_file_name(const UpdateModule& module) {
  const std::string_view url = module.url;
  std::string name(trim_white_space(url.substr(url.rfind('/') + 1)));
  if (name.empty() || name.find('\\') != std::string::npos) name = module.name;
  if (!is_plain_path_component(name)) return Error{module.name + " artifact filename is invalid"};
  return name;
}

Result<ApplyUpdateResult> apply_remote_manifest(std::string_view source,
                                                const UpdateHttpSettings& settings) {
  Result<FetchedManifest> fetched = fetch_manifest(source, settings);
  if (!fetched) return std::move(fetched).take_error();
  Result<UpdateManifest> manifest = read_update_manifest(fetched->text);
  if (!manifest) return std::move(manifest).take_error();
  Result<UpdateCheckResult> check =
      validate_manifest(*manifest, fetched->origin, update_signing_key());
  if (!check) return std::move(check).take_error();
  if (Status accepted = require_accepted(*check); !accepted) return std::move(accepted).take_error();
  // The manifest's version names the download folder.
  if (!is_plain_path_component(manifest->version)) {
    return Error{"manifest version " + manifest->version + " cannot be used as a folder name"};
  }

  ApplyRun run(*manifest, modules_dir());
  if (Status created = create_folder(run.modules_folder()); !created) return std::move(created).take_error();
  // The download folders are the system's own: a link at one of them would
  // carry a download into a folder of the user's, over a file of theirs.
  Result<fs::path> downloads =
      own_folder_below(run.modules_folder(), "downloads folder", ".downloads");
  if (!downloads) return std::move(downloads).take_error();
  Result<fs::path> version_downloads =
      own_folder_below(*downloads, "manifest version", manifest->version);
  if (!version_downloads) return std::move(version_downloads).take_error();
  const fs::path& download_folder = *version_downloads;
  if (Status created = create_folder(download_folder); !created) return std::move(created).take_error();

  // Validation gives one result per module, in manifest order.
  for (size_t i = 0; i < manifest->modules.size(); ++i) {
    const UpdateModule& module = manifest->modules[i];
    const UpdateModuleResult& validated = check->modules[i];
    fs::path artifact;
    if (validated.artifact_path) {
      artifact = *validated.artifact_path;
    } else {
      Result<fs::path> downloaded =
          download_artifact(module, fetched->origin, download_folder, settings);
      if (!downloaded) {
        const std::string reason = downloaded.error();
        if (Status handled = run.fail_or_skip(module, std::move(downloaded).take_error(), reason);
            !handled) {
          return std::move(handled).take_error();
        }
        continue;
      }
      artifact = std::move(*downloaded);
    }
    // An unreadable artifact ends the apply like any other failure: the
    // modules installed before it are restored too.
    Result<std::string> digest = sha256_file_hex(artifact);
    if (!digest) return run.fail(std::move(digest).take_error());
    if (!sha256_equal(*digest, module.sha256)) {
      if (Status handled = run.fail_or_skip(module, hash_mismatch(module), "artifact hash mismatch");
          !handled) {
        return std::move(handled).take_error();
      }
      continue;
    }
    if (Status installed = run.install(artifact, module); !installed) {
      return std::move(installed).take_error();
    }
  }
  return run.finish();
}

}  // namespace

Result<ApplyUpdateResult> apply_update_manifest(std::string_view source,
                                                const UpdateHttpSettings& settings) {
  const std::string_view trimmed = trim_white_space(source);
  if (!is_http_source(trimmed)) {
    Result<fs::path> path = path_from_text(trimmed);
    if (!path) return std::move(path).take_error();
    return apply_local_manifest(*path);
  }
  return apply_remote_manifest(trimmed, settings);
}

Result<ApplyUpdateResult> apply_local_manifest(const fs::path& path) {
  Result<std::string> text = read_local_manifest_text(path);
  if (!text) return std::move(text).take_error();
  Result<UpdateManifest> manifest = read_update_manifest(*text);
  if (!manifest) return std::move(manifest).take_error();
  Result<UpdateCheckResult> check =
      validate_manifest(*manifest, ManifestOrigin::of_local_file(path), update_signing_key());
  if (!check) return std::move(check).take_error();
  if (Status accepted = require_accepted(*check); !accepted) return std::move(accepted).take_error();

  ApplyRun run(*manifest, modules_dir());
  if (Status created = create_folder(run.modules_folder()); !created) return std::move(created).take_error();
  for (size_t i = 0; i < manifest->modules.size(); ++i) {
    const UpdateModule& module = manifest->modules[i];
    const UpdateModuleResult& validated = check->modules[i];
    if (!validated.artifact_path) {
      run.skip(module, "artifact is not local");
    } else if (validated.artifact_verified) {
      // The install hashes its copy again, so a file changed since the
      // validation is refused rather than installed.
      if (Status installed = run.install(*validated.artifact_path, module); !installed) {
        return std::move(installed).take_error();
      }
    } else if (Status handled = run.fail_or_skip(module, hash_mismatch(module), "artifact hash mismatch");
               !handled) {
      return std::move(handled).take_error();
    }
  }
  return run.finish();
}

Result<fs::path> download_artifact(const UpdateModule& module, const ManifestOrigin& origin,
                                   const fs::path& download_folder,
                                   const UpdateHttpSettings& settings) {
  Result<std::string> url = resolve_artifact_url(origin, module.url);
  if (!url) return std::move(url).take_error();
  if (!is_http_source(*url)) return Error{module.name + " artifact is not downloadable"};
  if (!is_under_update_base(*url)) return Error{update_base_refusal(*url)};
  Result<std::string> file_name = download_file_name(module);
  if (!file_name) return std::move(file_name).take_error();
  Result<fs::path> module_folder = own_folder_below(download_folder, "module name", module.name);
  if (!module_folder) return std::move(module_folder).take_error();
  const fs::path target = *module_folder / *file_name;
  if (Status downloaded = http_download(*url, target, settings); !downloaded) {
    return std::move(downloaded).take_error();
  }
  return target;
}

}  // namespace tovimera
