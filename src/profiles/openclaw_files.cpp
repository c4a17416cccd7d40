#include "profiles/openclaw_files.h"

#include "common/file_transaction.h"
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
  Result<std::string> config_text = json_pretty_text(config);
  if (!config_text) return std::move(config_text).take_error();
  Result<std::string> models_text = json_pretty_text(models);
  if (!models_text) return std::move(models_text).take_error();
  FileTransaction pair;
  pair.stage(config_path, std::move(*config_text), kSecretFileMode);
  pair.stage(models_path, std::move(*models_text), kSecretFileMode);
  return pair.commit();
}

}  // namespace tovimera
