// The update manifest as read: the release, its module files and the
// signature. Texts stay exactly as written (untrimmed, any case); what the
// values must look like is decided by validation.
#ifndef TOVIMERA_UPDATES_UPDATE_MANIFEST_H_
#define TOVIMERA_UPDATES_UPDATE_MANIFEST_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

struct UpdateModule {
  std::string name;
  std::string version;
  std::string sha256;
  std::string url;
  bool required = false;

  // The five members in this order; the signature covers this value.
  Json to_json_value() const;
};

struct UpdateManifest {
  std::string version;
  std::string released_at;
  std::vector<UpdateModule> modules;
  std::optional<std::string> min_shell_version;
  std::optional<std::string> rollout_policy;
  std::string signature;

  // The six members in this order, absent optionals as null; members the
  // reader ignored do not come back.
  Json to_json_value() const;
};

// Reads a manifest from its JSON text (an object, or an array of the member
// values in order): unknown members are ignored, a repeated member, a missing
// required one or a value of the wrong kind fails, and so does a byte-order
// mark. Errors end with " at line L column C".
[[nodiscard]] Result<UpdateManifest> read_update_manifest(std::string_view text);

// The rollout policy reported for a manifest without one.
std::string default_rollout_policy();

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_MANIFEST_H_
