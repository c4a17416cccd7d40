/*
 * Tests for applying a signed update manifest, read from a local path or from a URL under the
 * update base. Each apply checks the signature, installs module artifacts into per-module folders
 * under the home's modules folder, makes ".bak.<n>" backups of replaced files, and writes
 * current-version.json last. Helpers write signed manifests and artifacts into a sandbox release
 * folder. UpdateServer plays scripted HTTP replies in order, and its request and connection counts
 * show what was fetched. The tests check the result JSON and skipped modules, rollback of earlier
 * installs when a required module fails, and refusals of links, FIFOs, NUL bytes and line-breaking
 * URLs before anything is written or downloaded.
 */
#include "updates/update_apply.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>

#include "common/path_from_text.h"
#include "common/sha256.h"
#include "support/child_run.h"
#include "support/error_of.h"
#include "support/file_state.h"
#include "support/loopback_dialer.h"
#include "support/refused_install_folders.h"
#include "support/request_line_breakers.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/update_signing.h"
#include "updates/module_install.h"
#include "updates/update_policy.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::http_reply;
using testing::read_file;
using testing::read_request;
using testing::sandbox;
using testing::ScriptedServer;
using testing::send;
using testing::write_file;

// Builds one module entry. The version is "1." plus the name's first letter, so "proxy-core" gets
// "1.p". The hash is of `content`, so the artifact verifies only when its bytes equal `content`
// exactly.
Json module_value(std::string_view name, std::string_view url, std::string_view content,
                  bool required = true) {
  return Json{{"name", name}, {"version", "1." + std::string(name.substr(0, 1))},
              {"sha256", sha256_hex(content)}, {"url", url}, {"required", required}};
}

// A signed manifest with these modules, as text.
std::string manifest_text(Json modules, std::string_view version = "0.2.0") {
  // released_at holds embedded quotes, so the version-record check can see them escaped in the
  // written JSON.
  const Json manifest = {{"version", version}, {"released_at", "2026-12-01 \"noon\""},
                         {"modules", std::move(modules)}};
  // Signed first, then printed with two-space indents; editing the text afterwards breaks the
  // signature, as the rejected-manifest test relies on.
  return testing::sign_manifest_value(manifest).dump(2);
}

// Relative module URLs such as "./proxy-core.exe" resolve against this folder, because the
// manifest is written here.
fs::path release_folder() { return sandbox().root() / "release"; }

fs::path write_manifest(Json modules) {
  // Always the same name, so each call overwrites the previous manifest, and one path can be
  // reapplied after rewriting.
  const fs::path path = release_folder() / "latest.json";
  write_file(path, manifest_text(std::move(modules)));
  return path;
}

// Install root: a module lands at modules()/<name>/<artifact filename>.
fs::path modules() { return sandbox().home() / ".tovimera" / "modules"; }

// Raw text, compared byte for byte, including the trailing newline.
std::string current_version() { return read_file(modules() / "current-version.json"); }

TEST(ModuleInstall, BackupNames) {
  // Only the last extension is replaced by ".bak.<n>": "proxy-core.exe" with 1718000000 gives
  // "proxy-core.bak.1718000000".
  EXPECT_EQ(backup_path_for("/m/proxy-core.exe", 1718000000), "/m/proxy-core.bak.1718000000");
  // "archive.tar.gz" loses only ".gz", keeping ".tar" before the backup suffix.
  EXPECT_EQ(backup_path_for("/m/archive.tar.gz", 1718000000), "/m/archive.tar.bak.1718000000");
  EXPECT_EQ(backup_path_for("/m/README", 1718000000), "/m/README.bak.1718000000");
  // A leading dot does not start an extension, so ".env" gets the suffix appended whole, like
  // "README".
  EXPECT_EQ(backup_path_for("/m/.env", 1718000000), "/m/.env.bak.1718000000");
}

TEST(UpdateApply, LocalFreshInstallThenReinstallsWithBackups) {
  write_file(release_folder() / "proxy-core.exe", "proxy v1");
  write_file(release_folder() / "switch.zip", "switch v1");
  const fs::path manifest = write_manifest(Json::array(
      {module_value("proxy-core", "./proxy-core.exe", "proxy v1"),
       module_value("switch-core", "./switch.zip", "switch v1", false)}));

  // Blanks and the newline around the path are trimmed before it is read.
  Result<ApplyUpdateResult> first = apply_update_manifest("  " + manifest.string() + "\n");
  ASSERT_TRUE(first.ok()) << first.error();
  // Compared as dumped text, so field order matters as well as values. Nothing was replaced, so
  // both backup_path values are null, and the optional module installs because its hash matches.
  EXPECT_EQ(first->to_json().dump(),
            Json({{"accepted", true},
                  {"manifest_version", "0.2.0"},
                  {"install_dir", modules().string()},
                  {"installed_modules",
                   {{{"name", "proxy-core"}, {"version", "1.p"},
                     {"installed_path", (modules() / "proxy-core" / "proxy-core.exe").string()},
                     {"backup_path", nullptr}},
                    {{"name", "switch-core"}, {"version", "1.s"},
                     {"installed_path", (modules() / "switch-core" / "switch.zip").string()},
                     {"backup_path", nullptr}}}},
                  {"skipped_modules", Json::array()}})
                .dump());
  EXPECT_EQ(read_file(modules() / "proxy-core" / "proxy-core.exe"), "proxy v1");
  // The record keeps only the manifest version, released_at and each module's name and version, as
  // compact JSON plus a newline.
  EXPECT_EQ(current_version(),
            "{\"version\":\"0.2.0\",\"released_at\":\"2026-12-01 \\\"noon\\\"\",\"modules\":"
            "[{\"name\":\"proxy-core\",\"version\":\"1.p\"},{\"name\":\"switch-core\",\"version\":"
            "\"1.s\"}]}\n");

  // Two more applies, likely within one second: every backup keeps its own
  // copy of what it replaced.
  std::vector<std::string> backups;
  // Each round rewrites both the artifact and latest.json, then reapplies the first manifest path.
  for (const std::string_view content : {"proxy v2", "proxy v3"}) {
    write_file(release_folder() / "proxy-core.exe", content);
    write_manifest(Json::array({module_value("proxy-core", "./proxy-core.exe", content)}));
    Result<ApplyUpdateResult> again = apply_update_manifest(manifest.string());
    ASSERT_TRUE(again.ok()) << again.error();
    // A backup exists because a file was already installed at the module's place.
    ASSERT_TRUE(again->installed_modules.at(0).backup_path.has_value());
    backups.push_back(*again->installed_modules[0].backup_path);
    EXPECT_TRUE(fs::path(backups.back()).filename().string().starts_with("proxy-core.bak."));
  }
  // Both applies may fall in the same second, yet the two backup paths must differ, or the second
  // would overwrite the copy of v1.
  ASSERT_NE(backups[0], backups[1]);
  // Each backup holds exactly the content it replaced.
  EXPECT_EQ(read_file(backups[0]), "proxy v1");
  EXPECT_EQ(read_file(backups[1]), "proxy v2");
  EXPECT_EQ(read_file(modules() / "proxy-core" / "proxy-core.exe"), "proxy v3");
}

TEST(UpdateApply, FailingRequiredModuleRestoresEarlierFilesAndDeletesNewOnes) {
  // An installed file exists beforehand, so this install makes a backup that rollback must use.
  write_file(modules() / "proxy-core" / "proxy-core.exe", "old proxy");
  write_file(release_folder() / "proxy-core.exe", "new proxy");
  write_file(release_folder() / "codex.zip", "new codex");
  // These bytes differ from the "signed switch" hashed below, so the third, required module fails
  // after two successful installs.
  write_file(release_folder() / "switch.zip", "tampered switch");
  // A preset record shows whether the failed apply touched it.
  write_file(modules() / "current-version.json", "previous\n");
  const fs::path manifest = write_manifest(Json::array(
      {module_value("proxy-core", "./proxy-core.exe", "new proxy"),
       module_value("codex-bundle", "./codex.zip", "new codex"),
       module_value("switch-core", "./switch.zip", "signed switch")}));

  // A required module's failure fails the whole apply, with an error that names the module.
  EXPECT_EQ(apply_update_manifest(manifest.string()).error(), "switch-core artifact hash mismatch");
  // The replaced file is put back from its backup.
  EXPECT_EQ(read_file(modules() / "proxy-core" / "proxy-core.exe"), "old proxy");
  // Modules that had no earlier file are deleted, not left half-applied.
  EXPECT_FALSE(fs::exists(modules() / "codex-bundle" / "codex.zip"));
  EXPECT_FALSE(fs::exists(modules() / "switch-core" / "switch.zip"));
  // The record is written only after all modules, so it still holds its old text.
  EXPECT_EQ(current_version(), "previous\n");
  // The rollback leaves its backup in place: exactly one backup remains, holding the old content.
  size_t backups = 0;
  for (const auto& entry : fs::directory_iterator(modules() / "proxy-core")) {
    if (entry.path().filename().string().starts_with("proxy-core.bak.")) {
      ++backups;
      EXPECT_EQ(read_file(entry.path()), "old proxy");
    }
  }
  EXPECT_EQ(backups, 1u);
}

TEST(UpdateApply, LocalApplySkipsWhatIsNotLocalOrOptionalAndUnverified) {
  write_file(release_folder() / "switch.zip", "tampered");
  // A remote URL in a manifest read from disk is not fetched.
  const std::string remote = update_base_url() + "proxy-core.zip";
  const fs::path manifest = write_manifest(Json::array(
      {module_value("proxy-core", remote, "p"),
       module_value("switch-core", "./switch.zip", "signed", false),
       module_value("codex-bundle", "./missing.zip", "c")}));
  Result<ApplyUpdateResult> result = apply_update_manifest(manifest.string());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->installed_modules.empty());
  // Skip reasons leave out the module name, which appears in the separate name field.
  EXPECT_EQ(result->to_json()["skipped_modules"].dump(),
            "[{\"name\":\"proxy-core\",\"reason\":\"artifact is not local\"},"
            "{\"name\":\"switch-core\",\"reason\":\"artifact hash mismatch\"},"
            "{\"name\":\"codex-bundle\",\"reason\":\"artifact is not local\"}]");
  // The record is written even though nothing was installed.
  EXPECT_TRUE(current_version().starts_with("{\"version\":\"0.2.0\""));
}

TEST(UpdateApply, RejectedManifestWritesNothing) {
  write_file(release_folder() / "a.zip", "a");
  std::string text = manifest_text(Json::array({module_value("proxy-core", "./a.zip", "a")}));
  // Alters the signed text after signing, so verification must fail.
  text.replace(text.find("0.2.0"), 5, "0.2.1");
  write_file(release_folder() / "latest.json", text);
  EXPECT_EQ(apply_update_manifest((release_folder() / "latest.json").string()).error(),
            "signature rejected: signature verify failed: signature error: Verification "
            "equation was not satisfied");
  // A rejected signature stops the apply before the modules folder is even created.
  EXPECT_FALSE(fs::exists(modules()));

  // This https text is opened as a local path, so it fails with the OS file-not-found error rather
  // than an update-base refusal.
  EXPECT_EQ(apply_update_manifest("https://127.0.0.1/latest.json").error(),
            "No such file or directory (os error 2)");
}

// A manifest served under the update base at updates/tovimera/<name>.
struct UpdateServer {
  explicit UpdateServer(std::vector<testing::Script> scripts) : server(std::move(scripts)) {
    testing::route_to_loopback("127.0.0.1", 9999, server.port());
  }
  // Relative module URLs resolve against this manifest's folder, for example to
  // /downloads/tovimera-bundles/updates/tovimera/proxy-core.zip.
  std::string manifest_url() const { return update_base_url() + "updates/tovimera/latest.json"; }
  ScriptedServer server;
};

// One scripted exchange: read a request, then send the given reply. Exchanges are played in list
// order.
testing::Script serve(std::string reply) { return {read_request(), send(std::move(reply))}; }

TEST(UpdateApply, RemoteApplyDownloadsIntoTheVersionFolder) {
  const std::string manifest = manifest_text(
      Json::array({module_value("proxy-core", "./proxy-core.zip", "proxy bytes"),
                   module_value("codex-bundle", "./gone/", "codex", false),
                   module_value("switch-core", " ./switch.zip ", "switch bytes")}),
      "1.2.0");
  // Replies follow request order: the manifest, then each module in manifest order.
  UpdateServer updates({serve(http_reply("200 OK", manifest)),
                        serve(http_reply("200 OK", "proxy bytes")),
                        serve(http_reply("404 Not Found", "")),
                        serve(http_reply("200 OK", "switch bytes"))});
  Result<ApplyUpdateResult> result = apply_update_manifest(" " + updates.manifest_url() + " ");
  ASSERT_TRUE(result.ok()) << result.error();
  // Remote downloads land in .downloads/<manifest version>/<module>/<filename> before installing.
  const fs::path downloads = modules() / ".downloads" / "1.2.0";
  EXPECT_EQ(read_file(downloads / "proxy-core" / "proxy-core.zip"), "proxy bytes");
  EXPECT_EQ(read_file(downloads / "switch-core" / "switch.zip"), "switch bytes");
  // The download is kept, and a copy is installed in the module's folder.
  EXPECT_EQ(read_file(modules() / "switch-core" / "switch.zip"), "switch bytes");
  ASSERT_EQ(result->skipped_modules.size(), 1u);
  EXPECT_EQ(result->skipped_modules[0].name, "codex-bundle");
  // For an optional failed download, the reason is the HTTP status, without the module name.
  EXPECT_EQ(result->skipped_modules[0].reason, "http returned 404");
  const std::vector<std::string> requests = updates.server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[1].starts_with("GET /downloads/tovimera-bundles/updates/tovimera/proxy-core.zip "));
  // The trailing slash is kept in the request, since the URL is not rewritten.
  EXPECT_TRUE(requests[2].starts_with("GET /downloads/tovimera-bundles/updates/tovimera/gone/ "));
}

TEST(UpdateApply, RemoteRequiredDownloadFailureRollsBack) {
  const std::string manifest = manifest_text(
      Json::array({module_value("proxy-core", "./proxy-core.zip", "proxy bytes"),
                   module_value("switch-core", "./switch.zip", "switch bytes")}),
      "1.2.0");
  UpdateServer updates({serve(http_reply("200 OK", manifest)),
                        serve(http_reply("200 OK", "proxy bytes")),
                        serve(http_reply("500 Internal Server Error", "down"))});
  // A required download failure ends the apply with the HTTP status as the error.
  EXPECT_EQ(apply_update_manifest(updates.manifest_url()).error(), "http returned 500");
  // proxy-core, installed before the failure, is rolled back.
  EXPECT_FALSE(fs::exists(modules() / "proxy-core" / "proxy-core.zip"));
  // Rollback leaves the downloads folder as it was.
  EXPECT_EQ(read_file(modules() / ".downloads" / "1.2.0" / "proxy-core" / "proxy-core.zip"),
            "proxy bytes");
  EXPECT_FALSE(fs::exists(modules() / "current-version.json"));
}

TEST(UpdateApply, RemoteFileUrlsAreInstalledFromDiskOrNotDownloadable) {
  write_file(release_folder() / "proxy-core.exe", "local proxy");
  const std::string local = "file://" + (release_folder() / "proxy-core.exe").string();
  const std::string missing = "file://" + (release_folder() / "gone.zip").string();
  {
    UpdateServer updates({serve(http_reply(
        "200 OK", manifest_text(Json::array({module_value("proxy-core", local, "local proxy"),
                                             module_value("codex-bundle", missing, "c", false)}))))});
    Result<ApplyUpdateResult> result = apply_update_manifest(updates.manifest_url());
    ASSERT_TRUE(result.ok()) << result.error();
    // Installed straight from disk, with no request made.
    EXPECT_EQ(read_file(modules() / "proxy-core" / "proxy-core.exe"), "local proxy");
    ASSERT_EQ(result->skipped_modules.size(), 1u);
    // This skip reason, unlike the others, includes the module name.
    EXPECT_EQ(result->skipped_modules[0].reason, "codex-bundle artifact is not downloadable");
    EXPECT_EQ(updates.server.connection_count(), 1u) << "only the manifest is fetched";
  }
  // Starts the second half with no installs, so it can show that the proxy install is rolled back.
  fs::remove_all(modules());
  UpdateServer updates({serve(http_reply(
      "200 OK", manifest_text(Json::array({module_value("proxy-core", local, "local proxy"),
                                           module_value("switch-core", missing, "s")}))))});
  EXPECT_EQ(apply_update_manifest(updates.manifest_url()).error(),
            "switch-core artifact is not downloadable");
  EXPECT_FALSE(fs::exists(modules() / "proxy-core" / "proxy-core.exe"));
}

TEST(UpdateApply, NamesThatWouldLeaveTheirFoldersAreRefused) {
  {
    UpdateServer updates({serve(http_reply(
        "200 OK", manifest_text(Json::array({module_value("proxy-core", "./a.zip", "a")}), "..")))});
    EXPECT_EQ(apply_update_manifest(updates.manifest_url()).error(),
              "manifest version .. cannot be used as a folder name");
    EXPECT_EQ(updates.server.connection_count(), 1u);
    EXPECT_FALSE(fs::exists(modules()));
  }
  // Last segments ".." and "c:evil.zip" are refused as filenames before their download.
  for (const std::string url : {"./x/..", "./c:evil.zip"}) {
    UpdateServer updates({serve(http_reply(
        "200 OK", manifest_text(Json::array({module_value("proxy-core", url, "a")}))))});
    EXPECT_EQ(apply_update_manifest(updates.manifest_url()).error(),
              "proxy-core artifact filename is invalid")
        << url;
    EXPECT_EQ(updates.server.connection_count(), 1u) << "nothing is downloaded";
  }
  // An empty last segment or one with a backslash is saved under the module's name.
  UpdateServer updates({serve(http_reply(
                            "200 OK", manifest_text(Json::array(
                                          {module_value("proxy-core", "./dir\\x", "bytes")})))),
                        serve(http_reply("200 OK", "bytes"))});
  ASSERT_TRUE(apply_update_manifest(updates.manifest_url()).ok());
  // The download folder uses the default manifest version "0.2.0".
  EXPECT_EQ(read_file(modules() / ".downloads" / "0.2.0" / "proxy-core" / "proxy-core"), "bytes");
}

TEST(UpdateApply, SourcesOutsideTheUpdateBaseAreRefusedBeforeAnyConnection) {
  ScriptedServer elsewhere({serve(http_reply("200 OK", "{}"))});
  // The refusal text comes from update_base_refusal for the same URL.
  EXPECT_EQ(apply_update_manifest(elsewhere.url("/latest.json")).error(),
            update_base_refusal(elsewhere.url("/latest.json")));
  // Zero connections: the check happens before connecting.
  EXPECT_EQ(elsewhere.connection_count(), 0u);
}

TEST(UpdateApply, InstallRehashesItsCopy) {
  write_file(sandbox().root() / "a.zip", "swapped after the check");
  // The hash is computed again on the copied file rather than relying on an earlier check. These
  // bytes differ from the expected hash, so the install fails.
  EXPECT_EQ(install_artifact(sandbox().root() / "a.zip", modules(), "proxy-core", "1",
                             sha256_hex("what was checked"))
                .error(),
            "proxy-core artifact hash mismatch");
  // The failed copy is removed.
  EXPECT_FALSE(fs::exists(modules() / "proxy-core" / "a.zip"));
}

// Every regular file under the modules folder that holds `bytes`.
std::vector<fs::path> files_holding(const std::string& bytes) {
  // Used to prove that no copy of the user's secret, such as a backup, was left anywhere under the
  // modules folder.
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(modules())) {
    if (testing::is_plain_file(entry.path()) && read_file(entry.path()) == bytes) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// A link at a module's place is no file of the system's: the user's file it
// names is never read, kept as a backup or put back by a rollback. The
// install replaces the link; a rollback after a later failure leaves no
// module there.
TEST(UpdateApply, ALinkAtAModulesPlaceIsReplacedNeverBackedUpNorRestored) {
  const fs::path place = modules() / "vimera-shell" / "art";
  const fs::path users_file = sandbox().home() / "private.key";
  write_file(release_folder() / "art", "shell v2");
  write_file(release_folder() / "switch.zip", "tampered switch");
  // One run per case, each starting from a fresh link to the user's file.
  struct Case {
    const char* what;
    Json modules;
    std::string error;                     // empty: the apply succeeds
    std::optional<std::string> installed;  // what is at the place afterwards
  };
  const Case cases[] = {
      {"installed", Json::array({module_value("vimera-shell", "./art", "shell v2")}), "",
       "shell v2"},
      {"rolled back",
       Json::array({module_value("vimera-shell", "./art", "shell v2"),
                    module_value("switch-core", "./switch.zip", "signed switch")}),
       "switch-core artifact hash mismatch", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(modules());
    fs::remove(users_file);
    // Makes the link and returns the user's file's state for comparison afterwards.
    const std::string users_state = testing::link_to_users_file(place, users_file);
    // Read through the user's path; files_holding searches for these bytes afterwards.
    const std::string secret = read_file(users_file);

    Result<ApplyUpdateResult> applied = apply_update_manifest(write_manifest(c.modules).string());
    if (c.error.empty()) {
      ASSERT_TRUE(applied.ok()) << applied.error();
      // A link is not the system's file, so nothing is backed up.
      EXPECT_EQ(applied->installed_modules.at(0).backup_path, std::nullopt);
    } else {
      EXPECT_EQ(testing::error_of(applied), c.error);
    }
    if (c.installed) {
      EXPECT_TRUE(testing::is_plain_file(place));
      EXPECT_EQ(read_file(place), *c.installed);
    } else {
      // symlink_status also catches a link left behind, not just a file.
      EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
    }
    // The user's file is unchanged in both cases.
    EXPECT_EQ(testing::file_state(users_file), users_state);
    EXPECT_EQ(files_holding(secret), std::vector<fs::path>{});
  }
}

// A module's folder is the system's own: a link there to a folder of the
// user's is refused before anything is written into it (not the module, not
// a backup of the user's same-named file), and the modules installed
// before it are rolled back.
TEST(UpdateApply, ALinkAtAModulesFolderIsRefusedAndNothingIsInstalled) {
  const fs::path module_folder = modules() / "vimera-shell";
  const fs::path users_folder = sandbox().home() / "my-tools";
  write_file(release_folder() / "art", "shell v2");
  write_file(release_folder() / "proxy-core.exe", "proxy v2");
  struct Case {
    const char* what;
    Json modules;
  };
  const Case cases[] = {
      {"alone", Json::array({module_value("vimera-shell", "./art", "shell v2")})},
      {"after another module",
       Json::array({module_value("proxy-core", "./proxy-core.exe", "proxy v2"),
                    module_value("vimera-shell", "./art", "shell v2")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(modules());
    fs::remove_all(users_folder);
    write_file(users_folder / "art", "the user's own art");
    // A prior install, so the "after another module" case shows its rollback.
    write_file(modules() / "proxy-core" / "proxy-core.exe", "proxy v1");
    // The module's folder becomes a link to a user folder holding a same-named "art".
    fs::create_symlink(users_folder, module_folder);

    // The error text comes from linked_folder_refusal with both paths.
    EXPECT_EQ(testing::error_of(apply_update_manifest(write_manifest(c.modules).string())),
              testing::linked_folder_refusal(module_folder, users_folder));
    EXPECT_EQ(read_file(modules() / "proxy-core" / "proxy-core.exe"), "proxy v1");
    // The link itself is left as it was.
    EXPECT_TRUE(fs::is_symlink(module_folder));
    // Nothing is written into the user's folder: no module and no backup.
    EXPECT_EQ(testing::names_in(users_folder), std::vector<std::string>{"art"});
    EXPECT_EQ(read_file(users_folder / "art"), "the user's own art");
    EXPECT_FALSE(fs::exists(modules() / "current-version.json"));
  }
}

// The download folders are the system's own too: a link at any of them to
// a folder of the user's is refused before the artifact is fetched, so no
// download lands there, nor replaces a same-named file of theirs.
TEST(UpdateApply, ALinkAtADownloadFolderIsRefusedBeforeTheDownload) {
  const fs::path users_folder = sandbox().home() / "my-downloads";
  const std::string manifest = manifest_text(
      Json::array({module_value("proxy-core", "./proxy-core.zip", "proxy bytes")}), "1.2.0");
  // Each level of the download path is tried in turn: the root, the version folder and the module
  // folder.
  for (const fs::path& place : {modules() / ".downloads", modules() / ".downloads" / "1.2.0",
                                modules() / ".downloads" / "1.2.0" / "proxy-core"}) {
    SCOPED_TRACE(place.string());
    fs::remove_all(modules());
    fs::remove_all(users_folder);
    write_file(users_folder / "proxy-core.zip", "the user's own zip");
    // Parents are created first, so the link can be made at `place`.
    fs::create_directories(place.parent_path());
    fs::create_symlink(users_folder, place);

    UpdateServer updates({serve(http_reply("200 OK", manifest))});
    EXPECT_EQ(testing::error_of(apply_update_manifest(updates.manifest_url())),
              testing::linked_folder_refusal(place, users_folder));
    // Refused before the artifact's connection.
    EXPECT_EQ(updates.server.connection_count(), 1u) << "only the manifest is fetched";
    EXPECT_EQ(testing::names_in(users_folder), std::vector<std::string>{"proxy-core.zip"});
    EXPECT_EQ(read_file(users_folder / "proxy-core.zip"), "the user's own zip");
    EXPECT_FALSE(fs::exists(modules() / "proxy-core"));
  }
}

// A rollback reads a backup as the system's own file: a link put in the
// backup's place is not followed, so the user's file it names never lands
// at the module's place.
TEST(ModuleInstall, RollbackNeverRestoresThroughALinkAtTheBackup) {
  write_file(modules() / "core" / "core.bin", "old module");
  write_file(release_folder() / "core.bin", "new module");
  Result<InstalledArtifact> installed = install_artifact(
      release_folder() / "core.bin", modules(), "core", "1.0", sha256_hex("new module"));
  ASSERT_TRUE(installed.ok()) << installed.error();
  // A backup exists because an old module was there.
  ASSERT_TRUE(installed->rollback.backup_path.has_value());
  const fs::path backup = *installed->rollback.backup_path;
  // The backup is swapped for a link to the user's file.
  fs::remove(backup);
  const fs::path users_file = sandbox().home() / "private.key";
  const std::string users_state = testing::link_to_users_file(backup, users_file);

  // Rolls back from the saved records, as the apply does after a failure.
  rollback_installed({installed->rollback});
  // The link is not followed, so the new module stays instead of the user's file.
  EXPECT_EQ(read_file(modules() / "core" / "core.bin"), "new module");
  EXPECT_EQ(testing::file_state(users_file), users_state);
}

// current-version.json is written last. A FIFO in its place ends the apply
// at once with an error naming the record; the modules installed stay, as
// for any record that cannot be written.
TEST(UpdateApply, AFifoAtTheVersionRecordIsNamedAndTheInstallsStay) {
  write_file(release_folder() / "proxy-core.exe", "proxy v1");
  const fs::path manifest =
      write_manifest(Json::array({module_value("proxy-core", "./proxy-core.exe", "proxy v1")}));
  const fs::path record = modules() / "current-version.json";
  fs::create_directories(modules());
  // mkfifo returns 0 on success. Opening a FIFO for writing can block with no reader, so the apply
  // runs in a child process with a 20-second limit.
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  const std::optional<std::string> outcome = testing::run_in_child(
      [&] {
        Result<ApplyUpdateResult> applied = apply_update_manifest(manifest.string());
        // Returns either "applied" or the error text to the parent.
        return applied ? std::string("applied") : applied.error();
      },
      std::chrono::seconds(20));
  // No value means the child did not finish in time.
  ASSERT_TRUE(outcome.has_value()) << "the apply waited on the FIFO";
  // The error names the record path and the OS error.
  EXPECT_EQ(*outcome, "failed to write " + record.string() + ": Invalid argument (os error 22)");
  EXPECT_EQ(read_file(modules() / "proxy-core" / "proxy-core.exe"), "proxy v1");
  // The FIFO is left in place, not replaced.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(record)));
}

// A module's URL from a signed manifest reaches the request line as it is,
// like the manifest's own: one that would break the line is refused before
// its download connects, and the apply ends as for any failed download.
TEST(UpdateApply, AModuleUrlWithABlankOrControlByteIsRefusedBeforeItsDownload) {
  // Each case gives raw bytes and an escaped form for the expected message.
  for (const auto& [bytes, escaped] : testing::request_line_breakers()) {
    SCOPED_TRACE(escaped);
    const std::string folder = update_base_url() + "updates/";
    UpdateServer updates({serve(http_reply(
                              "200 OK", manifest_text(Json::array({module_value(
                                            "proxy-core", folder + "a" + bytes + "b/proxy.zip",
                                            "proxy bytes")})))),
                          serve(http_reply("200 OK", "proxy bytes"))});
    // The refusal quotes the URL with the escaped form of the bytes.
    EXPECT_EQ(testing::error_of(apply_update_manifest(updates.manifest_url())),
              "update URL must not contain blanks or control characters; rejected " + folder + "a" +
                  escaped + "b/proxy.zip");
    // Only the manifest is fetched; the module's request is never made.
    EXPECT_EQ(updates.server.connection_count(), 1u) << "only the manifest is fetched";
    EXPECT_FALSE(fs::exists(modules() / "proxy-core"));
  }
}

// The system ends a path at its first NUL: a source or a module's file URL
// holding one would name another file, so it is refused, never cut.
TEST(UpdateApply, PathsHoldingNulAreRefusedNotCut) {
  write_file(release_folder() / "proxy-core.exe", "proxy bytes");
  const fs::path manifest = write_manifest(
      Json::array({module_value("proxy-core", "./proxy-core.exe", "proxy bytes")}));
  const std::string nul(1, '\0');
  // Cut at the NUL, this would be the valid manifest path, so the full text must be refused
  // instead.
  Result<ApplyUpdateResult> applied = apply_update_manifest(manifest.string() + nul + "x");
  EXPECT_EQ(testing::error_of(applied), kNulInPathText);
  // The refusal also carries the invalid-input error code.
  EXPECT_EQ(applied.error_code(), ErrorCode::kInvalidInput);
  EXPECT_FALSE(fs::exists(modules()));

  const std::string named = (release_folder() / "proxy-core.exe").string();
  // Cut at the NUL, each URL would name proxy-core.exe, whose hash matches, so it would install;
  // both must be refused instead.
  for (const std::string& url : {"file://" + named + nul + ".zip", "./proxy-core.exe" + nul + "x"}) {
    const fs::path cut = write_manifest(Json::array({module_value("proxy-core", url, "proxy bytes")}));
    EXPECT_EQ(testing::error_of(apply_update_manifest(cut.string())), kNulInPathText) << url;
    EXPECT_FALSE(fs::exists(modules() / "proxy-core")) << url;
  }
}

}  // namespace
}  // namespace tovimera
