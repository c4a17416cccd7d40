/*
 * Places OpenClaw's two files under its home and hands both to one ProfileFileSet. That set makes
 * the copies of the user's versions, writes the files in order, and puts files back when a write
 * fails.
 */
#include "profiles/openclaw_files.h"

#include "common/managed_file_writer.h"
#include "profiles/openclaw_documents.h"
#include "profiles/profile_file_set.h"

namespace tovimera {

std::filesystem::path openclaw_config_path(const std::filesystem::path& openclaw_home) {
  return openclaw_home / "openclaw.json";
}

std::filesystem::path openclaw_models_path(const std::filesystem::path& openclaw_home) {
  return openclaw_home / "agents" / "main" / "agent" / "models.json";
}

// The config document is added before the models document, so a models.json failure comes after
// openclaw.json was written and the set puts it back. Both files get kSecretFileMode and their own
// written-by-system test, which decides whether a copy is kept.
Status write_openclaw_files(const std::filesystem::path& openclaw_home, const Json& config,
                            const Json& models) {
  ProfileFileSet files;
  files.add_json(openclaw_config_path(openclaw_home), config, kSecretFileMode,
                 openclaw_config_text_written_by_system);
  files.add_json(openclaw_models_path(openclaw_home), models, kSecretFileMode,
                 openclaw_models_text_written_by_system);
  return files.write();
}

}  // namespace tovimera
