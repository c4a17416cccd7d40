/*
 * Records one prepared bundle as a pretty-printed JSON receipt inside its install folder. The file
 * name comes from the app id. The contents come from the spec, the prepared and source paths, the
 * digest and the current clock. The install folder's guard must accept the name before the file is
 * written atomically.
 */
#include "market/bundle_receipt.h"

#include "common/json_record.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/unix_time.h"

namespace tovimera {

// For example, app id "notes" gives "notes-bundle.json".
std::string bundle_receipt_file_name(std::string_view app_id) {
  return std::string(app_id) + "-bundle.json";
}

Status write_bundle_receipt(const ManagedBundleSpec& spec, const InstallFolder& folder,
                            const std::filesystem::path& prepared_file,
                            const std::filesystem::path& source, std::string_view sha256) {
  // The clock is read first, so a clock failure returns before any file is touched.
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  Json receipt = Json::object();
  receipt["app_id"] = spec.app_id;
  receipt["display_name"] = spec.display_name;
  receipt["required"] = spec.required;
  receipt["enabled"] = spec.enabled;
  receipt["version"] = spec.version;
  receipt["executable_path"] = path_text(prepared_file);
  receipt["source_path"] = path_text(source);
  receipt["sha256"] = sha256;
  receipt["installed_at"] = *now;
  // The folder can refuse the name, and its error is returned as it stands.
  Result<InstallFile> file = folder.file("receipt file name", bundle_receipt_file_name(spec.app_id));
  if (!file) return std::move(file).take_error();
  const std::filesystem::path& path = file->path();
  if (Status written =
          write_json_pretty_atomically(path, receipt, kPlainFileMode, LinkAtPath::kReplaceLink);
      !written) {
    // Only a write failure is wrapped with the receipt's path.
    return write_failure(path, std::move(written).take_error());
  }
  return ok_status();
}

}  // namespace tovimera
