// Where OpenClaw's two files live in its home, and how a profile replaces
// them as a pair: each version of the user's is kept beside its file, and a
// failed `models.json` puts the earlier `openclaw.json` back.
#ifndef TOVIMERA_PROFILES_OPENCLAW_FILES_H_
#define TOVIMERA_PROFILES_OPENCLAW_FILES_H_

#include <filesystem>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

std::filesystem::path openclaw_config_path(const std::filesystem::path& openclaw_home);
std::filesystem::path openclaw_models_path(const std::filesystem::path& openclaw_home);

// Replaces both files (mode 0600: they hold the key), keeping a version the
// system did not write once beside each. When `models.json` cannot be
// written, `openclaw.json` is restored to what it was (removed if there was
// none) and the `models.json` error is returned.
Status write_openclaw_files(const std::filesystem::path& openclaw_home, const Json& config,
                            const Json& models);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_OPENCLAW_FILES_H_
