// The Store package registry of this platform. Windows registers an .msix or
// .appx per user and creates execution aliases for its apps in the user's
// WindowsApps folder; here a package is a zip that is unpacked securely into
// a folder of the registry, its identity recorded beside it, and each alias
// written as a small launcher script of the registered program, so the
// system's alias detection and launch work unchanged.
#ifndef TOVIMERA_PLATFORM_APPX_REGISTRY_H_
#define TOVIMERA_PLATFORM_APPX_REGISTRY_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/appx_manifest.h"

namespace tovimera {

struct AppxRegisteredApp {
  std::string id;
  // "<package family name>!<application id>".
  std::string app_user_model_id;
  std::filesystem::path executable;
  // Its launchers in the WindowsApps folder.
  std::vector<std::filesystem::path> aliases;
};

struct AppxRegistration {
  AppxIdentity identity;
  std::string package_full_name;
  std::string package_family_name;
  std::filesystem::path install_location;
  std::vector<AppxRegisteredApp> applications;
};

// The registry: the system's machine-local folder, "platform", "appx"; one
// folder per package name.
std::filesystem::path appx_registry_dir();
// The user's execution alias folder: the local app data folder, "Microsoft",
// "WindowsApps".
std::filesystem::path windows_apps_dir();

// This machine's architecture in Store words ("x64", "arm64", "x86", "arm").
std::string host_appx_architecture();

// Registers the package file for the user, replacing a registration of the
// same name only once the new one is complete. A bundle (.msixbundle,
// .appxbundle: it holds AppxMetadata/AppxBundleManifest.xml) registers its
// application package for `host_architecture`. Each application's execution
// aliases (its executable's file name when the manifest declares none) are
// written to windows_apps_dir() and to the package family's folder in it.
// Errors carry the reason in plain words (the archive's, the manifest's, "the
// bundle holds no application package for <arch>", "the package is built for
// <arch> and cannot run on <host>").
[[nodiscard]] Result<AppxRegistration> appx_registry_add(const std::filesystem::path& package_file,
                                                         std::string_view host_architecture);

// The registration of the package named `package_name` (exactly), or nothing.
[[nodiscard]] Result<std::optional<AppxRegistration>> appx_registry_query(std::string_view package_name);

// Removes the package and its aliases, its record last: a removal that
// fails ("cannot remove <entry>: <error>", kIo) leaves it registered, and
// the next one removes the rest. A package that is not registered is
// success; a folder the guard refuses is left whole (kRefused).
[[nodiscard]] Status appx_registry_remove(std::string_view package_name);

// Starts the registered app of `app_user_model_id` (letter case aside) in a
// session of its own and forgets it: its process id. kNotFound when no
// registered app has the id.
[[nodiscard]] Result<uint32_t> appx_registry_launch(std::string_view app_user_model_id);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_APPX_REGISTRY_H_
