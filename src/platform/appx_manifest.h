// What the system reads from a Store package: the identity in its
// AppxManifest.xml (from which Windows derives the package's full and family
// names), its applications with their executables and execution aliases, and
// for a bundle the inner packages listed in AppxBundleManifest.xml. Every
// name that later becomes a file name is checked here.
#ifndef TOVIMERA_PLATFORM_APPX_MANIFEST_H_
#define TOVIMERA_PLATFORM_APPX_MANIFEST_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct AppxIdentity {
  std::string name;
  std::string publisher;
  std::string version;
  // Lower case: "x86", "x64", "arm", "arm64" or "neutral".
  std::string architecture;
  std::string resource_id;
};

struct AppxApplication {
  std::string id;
  // As written in the manifest, relative to the package root ("app\Codex.exe").
  std::string executable;
  // Execution alias file names ("Codex.exe").
  std::vector<std::string> aliases;
};

struct AppxManifest {
  AppxIdentity identity;
  std::vector<AppxApplication> applications;
};

struct AppxBundlePackage {
  std::string type;
  std::string architecture;
  std::string file_name;
};

// Windows' publisher id: the first 64 bits of the SHA-256 of the publisher in
// UTF-16LE, written as 13 characters of Crockford's base32 (one zero bit
// appended).
std::string appx_publisher_id(std::string_view publisher);

// "<name>_<version>_<architecture>_<resource id>_<publisher id>".
std::string appx_package_full_name(const AppxIdentity& identity);
// "<name>_<publisher id>".
std::string appx_package_family_name(const AppxIdentity& identity);

// A package name as Windows allows it (3 to 50 letters, digits, "." and "-",
// and never "." or ".."): safe as a folder name.
bool is_valid_appx_package_name(std::string_view name);

// Errors (kInvalidInput): the XML reader's texts, or "package manifest ..."
// naming the missing or refused field.
[[nodiscard]] Result<AppxManifest> parse_appx_manifest(std::string_view xml);
[[nodiscard]] Result<std::vector<AppxBundlePackage>> parse_appx_bundle_manifest(std::string_view xml);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_APPX_MANIFEST_H_
