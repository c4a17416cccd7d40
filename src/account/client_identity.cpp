#include "account/client_identity.h"

#include <unistd.h>

#include <algorithm>

#include "common/ascii_case.h"
#include "common/env.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/unix_time.h"

namespace tovimera {
namespace {

constexpr std::string_view kClientIdPrefix = "desktop_";
// Used when the clock reads before 1970; not a valid id, so the next start
// with a working clock replaces it.
constexpr std::string_view kFallbackClientId = "tov_personal_default";
// A valid id is at most 72 bytes; a larger file is not one the system wrote.
constexpr uint64_t kClientIdFileCap = 4096;

AccountKind account_kind_from_env() {
  const std::optional<std::string> value = optional_env("TOVIMERA_ACCOUNT_KIND");
  if (!value) return AccountKind::Personal;
  const std::string kind = ascii_lowercase(*value);
  if (kind == "enterprise_admin") return AccountKind::EnterpriseAdmin;
  if (kind == "enterprise_member") return AccountKind::EnterpriseMember;
  return AccountKind::Personal;
}

// Only a small regular file counts: a FIFO or device in its place must never
// hold start-up or fill memory. A link is followed, as for any dotfile kept
// elsewhere and linked into place: nothing but a valid id is ever taken from
// what it names, so reading through it is safe and keeps the identity.
std::optional<std::string> read_client_id(const std::filesystem::path& path) {
  const Result<std::string> content = read_regular_file(path, kClientIdFileCap);
  if (!content) return std::nullopt;
  const std::string& text = *content;
  if (!is_valid_utf8(text)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(text);
  if (!is_valid_client_id(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

std::string new_client_id() {
  const Result<uint64_t> now = unix_time_secs();
  if (!now) return std::string(kFallbackClientId);
  std::string seed = std::to_string(*now) + std::to_string(getpid());
  for (const char* name : {"USER", "USERNAME", "COMPUTERNAME", "HOSTNAME"}) {
    const std::optional<std::string> value = raw_env(name);
    if (value && is_valid_utf8(*value)) seed += *value;
  }
  return std::string(kClientIdPrefix) + sha256_hex(seed).substr(0, 24);
}

// Replaced in one move: an interrupted write must never leave an empty file
// and so give the installation a new identity. A link in its place named
// no valid id, so it gives way rather than carry the id into the file it
// names. Errors are ignored: an unsaved id only means a new one at
// the next start.
void save_client_id(const std::filesystem::path& path, std::string_view id) {
  (void)write_text_atomically(path, id, kPlainFileMode, LinkAtPath::kReplaceLink);
}

}  // namespace

bool is_valid_client_id(std::string_view id) {
  if (id.size() < 8 || id.size() > 72 || !id.starts_with(kClientIdPrefix)) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::filesystem::path client_id_path() {
  if (std::optional<std::string> path = raw_env("TOVIMERA_CLIENT_ID_PATH")) return *path;
  if (std::optional<std::string> home = raw_env("TOVIMERA_HOME")) {
    return std::filesystem::path(*home) / "client_id";
  }
  return data_dir() / "client_id";
}

ClientIdentity load_client_identity() {
  ClientIdentity identity;
  identity.account_kind = account_kind_from_env();
  identity.enterprise_id = optional_env("TOVIMERA_ENTERPRISE_ID");
  if (std::optional<std::string> user_id = optional_env("TOVIMERA_USER_ID")) {
    identity.user_id = std::move(*user_id);
    return identity;
  }
  const std::filesystem::path path = client_id_path();
  if (std::optional<std::string> saved = read_client_id(path)) {
    identity.user_id = std::move(*saved);
    return identity;
  }
  identity.user_id = new_client_id();
  save_client_id(path, identity.user_id);
  return identity;
}

}  // namespace tovimera
