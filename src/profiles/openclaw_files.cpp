#include "profiles/openclaw_files.h"

#include "common/file_snapshot.h"
#include "common/managed_file_writer.h"
#include "profiles/openclaw_documents.h"
#include "profiles/user_original_backup.h"

namespace tovimera {

std::filesystem::path openclaw_config_path(const std::filesystem::path& openclaw_home) {
  return openclaw_home / "openclaw.json";
}

std::filesystem::path openclaw_models_path(const std::filesystem::path& openclaw_home) {
  return openclaw_home / "agents" / "main" / "agent" / "models.json";
}

Status write_openclaw_files(const std::filesystem::path& openclaw_home, const Json& config,
                            const Json& models) {
  const std::filesystem::path config_path = openclaw_config_path(openclaw_home);
  const std::filesystem::path models_path = openclaw_models_path(openclaw_home);

  if (Status kept = keep_user_original(config_path, openclaw_config_text_is_managed); !kept) {
    return kept;
  }
  if (Status kept = keep_user_original(models_path, openclaw_models_text_is_managed); !kept) {
    return kept;
  }
  Result<FileSnapshot> earlier_config = take_file_snapshot(config_path);
  if (!earlier_config) return std::move(earlier_config).take_error();

  if (Status written = write_json_pretty_atomically(config_path, config, kSecretFileMode);
      !written) {
    return written;
  }
  if (Status written = write_json_pretty_atomically(models_path, models, kSecretFileMode);
      !written) {
    // The pair must not be left half new: the models error is what the
    // caller reports, whatever the restore manages.
    (void)restore_file_snapshot(config_path, *earlier_config);
    return written;
  }
  return ok_status();
}

}  // namespace tovimera
