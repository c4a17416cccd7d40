/*
 * Keeps a per-user registry of unpacked Store packages, one folder per package name under
 * appx_registry_dir() holding the unpacked package and a registration.json record, plus shell
 * launchers in the WindowsApps folder for each execution alias. Adding unpacks into a dot-named
 * scratch folder, checks the manifest, marks each executable runnable, writes the record, renames
 * the scratch over the old entry and only then writes the new launchers. Query reads a record by
 * name, removal deletes the folder with the record last and then the launchers, and launch finds
 * an app by its app user model id across records and starts it detached.
 */
#include "platform/appx_registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "common/ascii_case.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "platform/archive_expansion.h"
#include "platform/folder_walk.h"
#include "platform/guarded_removal.h"
#include "platform/process.h"
#include "platform/shell_quote.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr const char* kRecordName = "registration.json";
constexpr const char* kPackageFolder = "package";
constexpr const char* kManifestName = "AppxManifest.xml";
const fs::path kBundleManifest = fs::path("AppxMetadata") / "AppxBundleManifest.xml";

// Windows runs x86 code on x64 and arm64 hosts, and x64 code on arm64.
bool runs_on(std::string_view package, std::string_view host) {
  // With host "arm64", x86, x64 and arm packages pass; with host "x86", an "x64" package fails
  // because no rule covers it.
  if (package == "neutral" || package == host) return true;
  if (host == "x64") return package == "x86";
  if (host == "arm64") return package == "x64" || package == "x86" || package == "arm";
  return false;
}

// A folder name of the registry that no other run uses.
fs::path scratch_folder(std::string_view purpose) {
  // The pid separates processes and the shared counter separates calls within one; the leading dot
  // keeps appx_registry_launch from reading these folders as entries.
  static std::atomic<unsigned> counter{0};
  return appx_registry_dir() / ("." + std::string(purpose) + "-" + std::to_string(::getpid()) +
                                "-" + std::to_string(counter++));
}

// The manifest's relative executable ("app\Codex.exe") inside the package,
// made a program (mode 0755). Only a regular file reached with no link
// followed gets the mode: a link in the package may lead anywhere, and the
// mode would land on the file it names. Refused when it could leave the
// package.
Result<fs::path> make_executable_in(const fs::path& package, const std::string& executable) {
  std::vector<std::string> names;
  size_t start = 0;
  // Both separators split the path, so "app\Codex.exe" gives "app" and "Codex.exe"; empty and "."
  // parts are dropped, and the loop ends when `start` passes the end after the last part.
  while (start <= executable.size()) {
    size_t end = executable.find_first_of("/\\", start);
    if (end == std::string::npos) end = executable.size();
    const std::string part = executable.substr(start, end - start);
    // A ".." part or any part with ":" could reach outside the package, so the whole Executable is
    // refused.
    if (part == ".." || part.find(':') != std::string::npos) {
      return Error{ErrorCode::kInvalidInput, "package manifest has an invalid Executable: " + executable};
    }
    if (!part.empty() && part != ".") names.push_back(part);
    start = end + 1;
  }
  const Error no_file{ErrorCode::kInvalidInput, "the package has no file for its Executable " + executable};
  if (names.empty()) return no_file;
  // The walk starts from a descriptor of the package root opened without following a link, and
  // every later lookup is relative to a descriptor rather than a path.
  UniqueFd folder(::open(package.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return os_error(errno);
  fs::path path = package;
  struct stat info {};
  for (const std::string& name : names) {
    // AT_SYMLINK_NOFOLLOW makes the stat describe a link itself, so the S_ISLNK test below can see
    // it.
    if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return no_file;
      return os_error(errno);
    }
    if (S_ISLNK(info.st_mode)) {
      return Error{ErrorCode::kRefused,
                   "the package's Executable " + executable + " goes through a symbolic link: " + name};
    }
    path /= name;
    // For the last name the walk stops with `folder` still on its parent, which fchmodat below
    // needs.
    if (&name == &names.back()) break;
    if (!S_ISDIR(info.st_mode)) return no_file;
    Result<UniqueFd> next = open_folder_below(folder.get(), {&name, 1});
    if (!next) return std::move(next).take_error();
    folder = std::move(*next);
  }
  if (!S_ISREG(info.st_mode)) return no_file;
  // The mode is set by name relative to the parent descriptor, never through the full path.
  if (::fchmodat(folder.get(), names.back().c_str(), 0755, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
  // The returned path is the package path plus the kept names, such as package/app/Codex.exe.
  return path;
}

ordered_json record_json(const AppxRegistration& registration) {
  ordered_json applications = ordered_json::array();
  for (const AppxRegisteredApp& app : registration.applications) {
    ordered_json aliases = ordered_json::array();
    for (const fs::path& alias : app.aliases) aliases.push_back(path_text(alias));
    applications.push_back({{"id", app.id},
                            {"app_user_model_id", app.app_user_model_id},
                            {"executable", path_text(app.executable)},
                            {"aliases", std::move(aliases)}});
  }
  const AppxIdentity& identity = registration.identity;
  // ordered_json keeps the keys in this written order in the record file.
  return {{"name", identity.name},
          {"publisher", identity.publisher},
          {"version", identity.version},
          {"architecture", identity.architecture},
          {"resource_id", identity.resource_id},
          {"package_full_name", registration.package_full_name},
          {"package_family_name", registration.package_family_name},
          {"install_location", path_text(registration.install_location)},
          {"applications", std::move(applications)}};
}

std::optional<AppxRegistration> record_from_json(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  auto text = [&json](const char* key) { return json.value(key, std::string()); };
  AppxRegistration registration;
  registration.identity = {text("name"), text("publisher"), text("version"), text("architecture"),
                           text("resource_id")};
  registration.package_full_name = text("package_full_name");
  registration.package_family_name = text("package_family_name");
  registration.install_location = text("install_location");
  for (const nlohmann::json& app : json.value("applications", nlohmann::json::array())) {
    // A non-object application or a non-string alias makes the whole record broken.
    if (!app.is_object()) return std::nullopt;
    AppxRegisteredApp registered{app.value("id", ""), app.value("app_user_model_id", ""),
                                 app.value("executable", ""), {}};
    for (const nlohmann::json& alias : app.value("aliases", nlohmann::json::array())) {
      if (!alias.is_string()) return std::nullopt;
      registered.aliases.emplace_back(alias.get<std::string>());
    }
    registration.applications.push_back(std::move(registered));
  }
  return registration;
}

Result<std::optional<AppxRegistration>> read_record(const fs::path& folder) {
  Result<std::string> text = read_regular_file(folder / kRecordName, kDocumentSizeCap);
  if (!text) {
    // No record file means the package is not registered, which is an empty result and not an
    // error.
    if (text.error_code() == ErrorCode::kNotFound) return std::optional<AppxRegistration>();
    return std::move(text).take_error();
  }
  // With exceptions off, text that is not JSON parses to a discarded value, which is not an
  // object, so record_from_json rejects it.
  const nlohmann::json json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  std::optional<AppxRegistration> registration = record_from_json(json);
  if (!registration) {
    return Error{ErrorCode::kInvalidInput, "broken package registration " + path_text(folder / kRecordName)};
  }
  return registration;
}

// Unpacks the package file into `package`; a bundle's package for the host
// is taken out of it first.
Status unpack_package(const fs::path& package_file, const fs::path& scratch, const fs::path& package,
                      std::string_view host) {
  const fs::path unpacked = scratch / "unpacked";
  Status expanded = expand_archive_securely(package_file, unpacked);
  if (!expanded) return expanded;
  std::error_code error;
  // Without a bundle manifest the archive is the package itself and is moved whole into place.
  if (!fs::exists(fs::symlink_status(unpacked / kBundleManifest, error))) {
    fs::rename(unpacked, package, error);
    if (error) return Error{ErrorCode::kIo, io_error_text(error)};
    return ok_status();
  }
  Result<std::string> xml = read_regular_file(unpacked / kBundleManifest, kDocumentSizeCap);
  if (!xml) return std::move(xml).take_error();
  Result<std::vector<AppxBundlePackage>> inner = parse_appx_bundle_manifest(*xml);
  if (!inner) return std::move(inner).take_error();
  for (const AppxBundlePackage& candidate : *inner) {
    // Only an exact architecture match counts here, not the compatible ones runs_on allows, and
    // the first matching application package wins.
    if (candidate.type == "application" && candidate.architecture == host) {
      // The inner file name was checked as a plain name by the bundle parser, so it stays inside
      // `unpacked`.
      return expand_archive_securely(unpacked / candidate.file_name, package);
    }
  }
  return Error{ErrorCode::kNotFound,
               "the bundle holds no application package for " + std::string(host)};
}

// The launcher that stands for an execution alias: it runs the registered
// program with the alias's own arguments.
Status write_alias(const fs::path& alias, const fs::path& executable) {
  // The executable is single-quoted for the shell and "$@" passes the alias's arguments through
  // unchanged, as in exec '/x/app/Codex.exe' "$@".
  const std::string script = "#!/bin/sh\nexec " + shell_single_quoted(executable.native()) + " \"$@\"";
  return write_text_atomically(alias, script, 0755, LinkAtPath::kReplaceLink);
}

void remove_aliases(const AppxRegistration& registration) {
  const fs::path apps = windows_apps_dir();
  for (const AppxRegisteredApp& app : registration.applications) {
    for (const fs::path& alias : app.aliases) {
      // Only the registry's own launchers, never a path a broken record names elsewhere.
      if (alias.parent_path() == apps || alias.parent_path().parent_path() == apps) {
        (void)remove_tree_guarded(alias);
      }
    }
  }
  std::error_code ignored;
  fs::remove(apps / registration.package_family_name, ignored);  // only when empty
}

Result<AppxRegistration> register_unpacked(const fs::path& scratch, const AppxManifest& manifest,
                                           const fs::path& entry) {
  AppxRegistration registration;
  registration.identity = manifest.identity;
  registration.package_full_name = appx_package_full_name(manifest.identity);
  registration.package_family_name = appx_package_family_name(manifest.identity);
  registration.install_location = entry / kPackageFolder;
  std::vector<std::string> declared_aliases;
  for (const AppxApplication& app : manifest.applications) {
    if (app.executable.empty()) continue;
    Result<fs::path> staged = make_executable_in(scratch / kPackageFolder, app.executable);
    if (!staged) return std::move(staged).take_error();
    // Paths are built for their final place: the staged path is made relative to the scratch
    // package and rejoined under the entry, since the scratch folder is later renamed to the
    // entry.
    const fs::path executable = registration.install_location / fs::relative(*staged, scratch / kPackageFolder);
    // The app user model id is "<family name>!<application id>", the form appx_registry_launch
    // matches.
    AppxRegisteredApp registered{app.id, registration.package_family_name + "!" + app.id, executable, {}};
    std::vector<std::string> aliases = app.aliases;
    // With no declared alias the executable's own file name is used, so "app\Codex.exe" yields
    // "Codex.exe".
    if (aliases.empty()) aliases.push_back(executable.filename().string());
    for (const std::string& alias : aliases) {
      // Each alias gets two launchers, one directly in WindowsApps and one in its per-family
      // subfolder, so one alias gives two paths.
      for (const fs::path& folder : {windows_apps_dir(), windows_apps_dir() / registration.package_family_name}) {
        registered.aliases.push_back(folder / alias);
      }
    }
    registration.applications.push_back(std::move(registered));
  }
  if (registration.applications.empty()) {
    return Error{ErrorCode::kInvalidInput, "package manifest has no Application with an Executable"};
  }
  // The record is written inside scratch so that it moves into place with the package in one
  // rename.
  Status recorded = write_json_pretty_atomically(scratch / kRecordName, record_json(registration),
                                                 kPlainFileMode, LinkAtPath::kReplaceLink);
  if (!recorded) return std::move(recorded).take_error();
  return registration;
}

// Moves the complete new registration into place; the old one and its
// launchers go only after that.
Status swap_into_place(const fs::path& scratch, const fs::path& entry) {
  std::error_code error;
  // The old record is read before its folder moves; if reading fails, the old launchers are simply
  // left.
  Result<std::optional<AppxRegistration>> previous = read_record(entry);
  const fs::path retired = scratch_folder("retired");
  const bool had_entry = fs::exists(fs::symlink_status(entry, error));
  if (had_entry) {
    // The old entry is set aside rather than removed, so it can be restored if the new one cannot
    // be moved in.
    fs::rename(entry, retired, error);
    if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  }
  fs::rename(scratch, entry, error);
  if (error) {
    std::error_code ignored;
    // Rollback puts the old entry back with its error ignored, so the first rename's error is the
    // one returned.
    if (had_entry) fs::rename(retired, entry, ignored);
    return Error{ErrorCode::kIo, io_error_text(error)};
  }
  if (had_entry) (void)remove_tree_guarded(retired);
  // The old launchers go only now; the new ones are written next.
  if (previous.ok() && previous->has_value()) remove_aliases(**previous);
  return ok_status();
}

Result<AppxRegistration> add_in(const fs::path& package_file, const fs::path& scratch,
                                std::string_view host) {
  std::error_code error;
  fs::create_directories(scratch, error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  Status unpacked = unpack_package(package_file, scratch, scratch / kPackageFolder, host);
  if (!unpacked) return std::move(unpacked).take_error();
  Result<std::string> xml = read_regular_file(scratch / kPackageFolder / kManifestName, kDocumentSizeCap);
  if (!xml) {
    if (xml.error_code() == ErrorCode::kNotFound) {
      return Error{ErrorCode::kInvalidInput, "the package has no AppxManifest.xml"};
    }
    return std::move(xml).take_error();
  }
  Result<AppxManifest> manifest = parse_appx_manifest(*xml);
  if (!manifest) return std::move(manifest).take_error();
  if (!runs_on(manifest->identity.architecture, host)) {
    return Error{ErrorCode::kRefused, "the package is built for " + manifest->identity.architecture +
                                          " and cannot run on " + std::string(host)};
  }
  // The identity name passed is_valid_appx_package_name, so it is a single folder name.
  const fs::path entry = appx_registry_dir() / manifest->identity.name;
  Result<AppxRegistration> registration = register_unpacked(scratch, *manifest, entry);
  // On any failure up to here the old entry and its launchers are untouched; the caller removes
  // the scratch.
  if (!registration) return registration;
  Status swapped = swap_into_place(scratch, entry);
  if (!swapped) return std::move(swapped).take_error();
  // Launchers are written only once the new entry is in place; a failure here returns an error
  // while the new entry stays registered.
  for (const AppxRegisteredApp& app : registration->applications) {
    for (const fs::path& alias : app.aliases) {
      Status written = write_alias(alias, app.executable);
      if (!written) return std::move(written).take_error();
    }
  }
  return registration;
}

}  // namespace

fs::path appx_registry_dir() { return local_tovimera_dir() / "platform" / "appx"; }

fs::path windows_apps_dir() { return local_app_data_dir() / "Microsoft" / "WindowsApps"; }

std::string host_appx_architecture() {
  utsname machine{};
  // If uname fails, x64 is assumed.
  if (::uname(&machine) != 0) return "x64";
  const std::string_view name = machine.machine;
  // Machine names map as "aarch64" to arm64, "armv7l" to arm, "i686" to x86, and any other, such
  // as "x86_64", to x64.
  if (name == "aarch64" || name == "arm64") return "arm64";
  if (name.starts_with("arm")) return "arm";
  if (name == "i386" || name == "i486" || name == "i586" || name == "i686") return "x86";
  return "x64";
}

Result<AppxRegistration> appx_registry_add(const fs::path& package_file, std::string_view host_architecture) {
  const fs::path scratch = scratch_folder("staging");
  // The host architecture is lowercased to match the lowercased manifest values.
  Result<AppxRegistration> registration = add_in(package_file, scratch, ascii_lowercase(host_architecture));
  (void)remove_tree_guarded(scratch);
  return registration;
}

Result<std::optional<AppxRegistration>> appx_registry_query(std::string_view package_name) {
  // A name that fails the package name rules cannot be a registry folder, so it is reported as
  // unregistered rather than joined to the path.
  if (!is_valid_appx_package_name(package_name)) return std::optional<AppxRegistration>();
  return read_record(appx_registry_dir() / std::string(package_name));
}

Status appx_registry_remove(std::string_view package_name) {
  Result<std::optional<AppxRegistration>> registration = appx_registry_query(package_name);
  if (!registration) return std::move(registration).take_error();
  // Removing an unregistered package succeeds with nothing done.
  if (!registration->has_value()) return ok_status();
  const fs::path entry = appx_registry_dir() / std::string(package_name);
  // A refusal leaves the package whole, its launchers included.
  if (Status allowed = check_tree_removal(entry); !allowed) return allowed;
  // The record goes last: a removal that fails leaves the package
  // registered, its launchers with it, so the next one finds it and
  // finishes what is left.
  Result<KeptLinks> removed = remove_tree_record_last(entry, kRecordName);
  if (!removed) return std::move(removed).take_error();
  // The launchers are removed after the folder, from the record read before the removal.
  remove_aliases(**registration);
  return ok_status();
}

Result<uint32_t> appx_registry_launch(std::string_view app_user_model_id) {
  // Matching ignores ASCII case on both sides.
  const std::string wanted = ascii_lowercase(app_user_model_id);
  std::error_code error;
  // With an error code, a missing registry folder yields no entries and the search ends in
  // kNotFound.
  for (const fs::directory_entry& entry : fs::directory_iterator(appx_registry_dir(), error)) {
    if (entry.path().filename().string().starts_with(".")) continue;
    Result<std::optional<AppxRegistration>> registration = read_record(entry.path());
    // Unreadable or broken records are skipped, not reported.
    if (!registration.ok() || !registration->has_value()) continue;
    for (const AppxRegisteredApp& app : (*registration)->applications) {
      if (ascii_lowercase(app.app_user_model_id) == wanted) {
        // The first match is started with no arguments.
        return spawn_detached({.command = {app.executable.string()}});
      }
    }
  }
  return Error{ErrorCode::kNotFound, "no app is registered as " + std::string(app_user_model_id)};
}

}  // namespace tovimera
