// What the system reports about an executable it installs and runs: its
// version and folders, the digests it was checked with, whether it was
// installed and verified, and the command that starts it. The proxy core and
// every app bundle report these same fields; paths are held as text
// (lossily converted), ready for JSON.
#ifndef TOVIMERA_COMMON_EXECUTABLE_RECORD_H_
#define TOVIMERA_COMMON_EXECUTABLE_RECORD_H_

#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

struct ExecutableRecord {
  std::string version;
  std::string install_dir;
  std::optional<std::string> executable_path;
  std::optional<std::string> source_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> actual_sha256;
  bool installed = false;
  bool verified = false;
  bool fallback = false;
  // Program first, then its arguments; empty when there is nothing to run.
  std::vector<std::string> command;
  std::string message;

  // "version" through "actual_sha256", in that order.
  void put_origin_fields(Json& json) const;
  // "installed" through "message", in that order.
  void put_outcome_fields(Json& json) const;
  // The eleven keys in field order.
  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_EXECUTABLE_RECORD_H_
