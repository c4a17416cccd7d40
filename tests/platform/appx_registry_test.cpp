/*
 * Tests the package registry on a sandboxed home. Adding an .msix, .appx or bundle unpacks it into
 * a folder named after the package under appx_registry_dir(), records its identity and
 * applications, and writes alias programs into the WindowsApps folder. Query, launch and remove
 * then find that registration by package name or application id. The first test runs add, query,
 * launch and remove in that order, each step relying on what the one before left on disk. Refused
 * packages must leave the registry and alias folders empty and must not change anything outside
 * that a link would reach.
 */
#include "platform/appx_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/appx_fixture.h"
#include "platform/file_appears.h"
#include "platform/process.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The per-user alias folder inside the sandboxed home; the aliases the tests expect lie here or in
// a subfolder named after the package family.
fs::path windows_apps() { return testing::sandbox().home() / "AppData" / "Local" / "Microsoft" / "WindowsApps"; }

// Everything under the registry and the alias folder, so a test can show
// that a refused package leaves nothing behind.
std::vector<fs::path> registry_and_aliases() {
  std::vector<fs::path> found;
  // A root that does not exist sets `error` and ends its loop at once, so a missing folder adds
  // nothing and a registry never made compares equal to an empty one.
  for (const fs::path& root : {appx_registry_dir(), windows_apps()}) {
    std::error_code error;
    // Stepping with an error code stops the listing at the first failure instead of throwing out
    // of the test.
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      found.push_back(it->path());
    }
  }
  return found;
}

TEST(AppxRegistry, APackageIsAddedQueriedLaunchedThroughItsAliasAndRemoved) {
  const fs::path root = testing::sandbox().root();
  testing::AppxFixture fixture{.marker = root / "launched.txt"};
  testing::write_appx(root / "downloads" / "Codex.msix", fixture);

  Result<AppxRegistration> added = appx_registry_add(root / "downloads" / "Codex.msix", "x64");
  ASSERT_TRUE(added.ok()) << added.error();
  // The family name is the package name, an underscore and appx_publisher_id of the publisher. The
  // full name puts version and architecture in between and leaves the resource id empty, hence the
  // double underscore.
  const std::string family = "OpenAI.Codex_" + appx_publisher_id("CN=Tovimera Test Publisher");
  EXPECT_EQ(added->package_family_name, family);
  EXPECT_EQ(added->package_full_name, "OpenAI.Codex_26.616.10790.0_x64__" + appx_publisher_id("CN=Tovimera Test Publisher"));
  EXPECT_EQ(added->install_location, appx_registry_dir() / "OpenAI.Codex" / "package");
  ASSERT_EQ(added->applications.size(), 1u);
  EXPECT_EQ(added->applications[0].app_user_model_id, family + "!App");
  EXPECT_EQ(added->applications[0].executable, added->install_location / "app" / "Codex.exe");
  EXPECT_EQ(testing::read_file(added->install_location / "app" / "resources" / "app.asar"), "payload");

  // The aliases where the Store puts them, each running the registered program.
  const fs::path alias = windows_apps() / "Codex.exe";
  const fs::path family_alias = windows_apps() / family / "Codex.exe";
  EXPECT_EQ(added->applications[0].aliases, (std::vector<fs::path>{alias, family_alias}));
  // The fixture program writes its arguments, joined by a space and ended by a newline, to the
  // marker, which shows that the alias ran the installed executable.
  Result<ProcessOutput> ran = run_captured({family_alias.string(), "from", "alias"});
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->exit_code, 0) << ran->standard_error;
  EXPECT_EQ(testing::read_file(fixture.marker), "from alias\n");
  // Removing the marker lets the later file_appears check prove that launch itself wrote it again.
  fs::remove(fixture.marker);

  Result<std::optional<AppxRegistration>> queried = appx_registry_query("OpenAI.Codex");
  ASSERT_TRUE(queried.ok()) << queried.error();
  ASSERT_TRUE(queried->has_value());
  EXPECT_EQ((*queried)->package_full_name, added->package_full_name);
  EXPECT_EQ((*queried)->applications[0].aliases, added->applications[0].aliases);
  // An unknown name and a name that climbs with "../" both answer ok with no registration, not an
  // error.
  EXPECT_FALSE(appx_registry_query("OpenAI.Other")->has_value());
  EXPECT_FALSE(appx_registry_query("../OpenAI.Codex")->has_value());

  // Family name and application id are given in lower case and still match. Launch answers a
  // process id without waiting for the process, hence the wait for the marker.
  Result<uint32_t> launched = appx_registry_launch("openai.codex_" + appx_publisher_id("CN=Tovimera Test Publisher") + "!app");
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_GT(*launched, 0u);
  EXPECT_TRUE(testing::file_appears(fixture.marker));

  // Removal takes both aliases, the family subfolder and the package folder. Removing again still
  // succeeds, and launching a removed application fails with kNotFound.
  ASSERT_TRUE(appx_registry_remove("OpenAI.Codex").ok());
  EXPECT_FALSE(fs::exists(alias));
  EXPECT_FALSE(fs::exists(windows_apps() / family));
  EXPECT_FALSE(fs::exists(appx_registry_dir() / "OpenAI.Codex"));
  EXPECT_FALSE(appx_registry_query("OpenAI.Codex")->has_value());
  EXPECT_TRUE(appx_registry_remove("OpenAI.Codex").ok());
  Result<uint32_t> gone = appx_registry_launch(family + "!App");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error_code(), ErrorCode::kNotFound);
}

TEST(AppxRegistry, ALinkAtAnAliasPlaceGivesWayAndWhatItNamesIsNeverWritten) {
  const fs::path root = testing::sandbox().root();
  testing::AppxFixture fixture{.marker = root / "launched.txt"};
  testing::write_appx(root / "downloads" / "Codex.msix", fixture);
  // A symbolic link now sits at the alias place; `before` is the state of the user's file it
  // names, compared after the add.
  const std::string before = testing::link_to_users_file(windows_apps() / "Codex.exe", root / "notes");

  Result<AppxRegistration> added = appx_registry_add(root / "downloads" / "Codex.msix", "x64");
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(testing::file_state(root / "notes"), before);
  // The link was replaced by a regular file rather than written through.
  EXPECT_TRUE(testing::is_plain_file(windows_apps() / "Codex.exe"));
  Result<ProcessOutput> ran = run_captured({(windows_apps() / "Codex.exe").string(), "through", "alias"});
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->exit_code, 0) << ran->standard_error;
  EXPECT_EQ(testing::read_file(fixture.marker), "through alias\n");
}

TEST(AppxRegistry, ANewerPackageReplacesTheRegistrationAndAPackageWithoutAliasesGetsItsProgramName) {
  const fs::path root = testing::sandbox().root();
  testing::AppxFixture first{.marker = root / "first.txt"};
  testing::write_appx(root / "v1.msix", first);
  ASSERT_TRUE(appx_registry_add(root / "v1.msix", "x64").ok());

  // An empty alias gives a manifest without an execution alias, and the alias then takes the
  // executable's name, Codex.exe, as the first package's did.
  testing::AppxFixture second{.version = "26.700.0.0", .alias = "", .marker = root / "second.txt"};
  testing::write_appx(root / "v2.appx", second);
  Result<AppxRegistration> added = appx_registry_add(root / "v2.appx", "x64");
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(appx_registry_query("OpenAI.Codex")->value().identity.version, "26.700.0.0");
  ASSERT_TRUE(run_captured({(windows_apps() / "Codex.exe").string(), "v2"}).ok());
  EXPECT_EQ(testing::read_file(second.marker), "v2\n");
  // Nothing of the replaced registration stays beside the new one.
  std::vector<std::string> entries;
  // Only one entry is expected, so the unordered listing needs no sort; a leftover staging folder
  // or old package folder would show here.
  for (const fs::directory_entry& entry : fs::directory_iterator(appx_registry_dir())) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"OpenAI.Codex"});
}

TEST(AppxRegistry, ABundleRegistersThePackageForTheHostArchitecture) {
  const fs::path root = testing::sandbox().root();
  testing::AppxFixture fixture{.marker = root / "launched.txt"};
  testing::write_appx_bundle(root / "bundle" / "Codex.msixbundle", fixture, {"x64", "arm64"});

  // The host architecture "ARM64" selects the bundle's "arm64" package despite the difference in
  // case.
  Result<AppxRegistration> added = appx_registry_add(root / "bundle" / "Codex.msixbundle", "ARM64");
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added->identity.architecture, "arm64");

  // The registry is emptied first, so the failed add below can be shown to leave nothing at all.
  ASSERT_TRUE(appx_registry_remove("OpenAI.Codex").ok());
  Result<AppxRegistration> none = appx_registry_add(root / "bundle" / "Codex.msixbundle", "x86");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "the bundle holds no application package for x86");
  EXPECT_EQ(registry_and_aliases(), std::vector<fs::path>{});
}

// A link in the package to the sandbox's "victim" folder that climbs
// through a link to the package's own top (`L`), as its target's text does
// not show: the package is unpacked in a staging folder of the registry
// (".staging-<pid>-<n>", as deep as the name used here).
std::vector<ZipEntry> links_to_victim() {
  // Worked example: with the unpacked folder three parts below the sandbox root, depth is 3 and
  // the target is "L/L/L/L/../../../victim". Read as text it stays at L/victim, but each "L/"
  // resolves back to the unpacked folder, so the three ".." climb to the sandbox root and on to
  // victim.
  const fs::path unpacked = appx_registry_dir() / ".staging" / "unpacked";
  const fs::path climb = fs::relative(unpacked, testing::sandbox().root());
  const auto depth = std::distance(climb.begin(), climb.end());
  std::string target;
  for (auto i = 0; i <= depth; ++i) target += "L/";
  for (auto i = 0; i < depth; ++i) target += "../";
  return {{"L", ".", ZipEntry::kLink}, {"out", target + "victim", ZipEntry::kLink}};
}

TEST(AppxRegistry, RefusedPackagesLeaveNothingBehind) {
  const fs::path root = testing::sandbox().root();
  const fs::path outside = root / "outside";
  // A program outside the package that an executable path through a link
  // would reach: its mode must stay.
  testing::write_file(root / "victim" / "Codex.exe", "#!/bin/sh\n");
  // Mode 0644 has no execute bits, so a registration that made the executable runnable through the
  // link would change the recorded state.
  fs::permissions(root / "victim" / "Codex.exe", fs::perms(0644));
  const std::string victim = testing::file_state(root / "victim" / "Codex.exe");
  struct Case {
    const char* what;
    testing::AppxFixture fixture;
    // `words` is a part of the refusal text that the case's error must contain.
    const char* words;
  };
  // Each case spoils one part of an otherwise good fixture: an archive entry, the manifest's
  // Executable or ExecutionAlias, or its architecture. An executable reached through a link inside
  // the package is refused just as one reached through a link leading out.
  const Case cases[] = {
      {"entry climbing out", {.marker = root / "m", .extra_entries = {{"../outside/x", "evil"}}}, "is refused"},
      {"executable climbing out", {.executable = "..\\..\\outside\\x", .marker = root / "m"}, "Executable"},
      {"missing executable", {.executable = "app\\Missing.exe", .marker = root / "m"}, "Executable"},
      {"executable through a link out of the package",
       {.executable = "out\\Codex.exe", .marker = root / "m", .extra_entries = links_to_victim()},
       "archive entry out is refused: its symbolic link points outside the destination"},
      {"executable through a link inside the package",
       {.executable = "inside\\Codex.exe",
        .marker = root / "m",
        .extra_entries = {{"inside", "app", ZipEntry::kLink}}},
       "the package's Executable inside\\Codex.exe goes through a symbolic link: inside"},
      {"alias with a separator", {.alias = "..\\evil.exe", .marker = root / "m"}, "ExecutionAlias"},
      {"package for another processor", {.architecture = "arm64", .marker = root / "m"},
       "the package is built for arm64 and cannot run on x64"},
  };
  // For every case the test checks the words, empty registry and alias folders, that no "outside"
  // folder was made, and that the victim is unchanged.
  for (const Case& c : cases) {
    const fs::path package = root / "packages" / (std::string(c.what) + ".msix");
    testing::write_appx(package, c.fixture);
    Result<AppxRegistration> added = appx_registry_add(package, "x64");
    ASSERT_FALSE(added.ok()) << c.what;
    EXPECT_NE(added.error().find(c.words), std::string::npos) << c.what << ": " << added.error();
    EXPECT_EQ(registry_and_aliases(), std::vector<fs::path>{}) << c.what;
    EXPECT_FALSE(fs::exists(outside)) << c.what;
    EXPECT_EQ(testing::file_state(root / "victim" / "Codex.exe"), victim) << c.what;
  }
  // A file that is not a zip and a file that does not exist are refused too, and leave nothing
  // behind either.
  testing::write_file(root / "packages" / "plain.zip", "not a zip");
  EXPECT_FALSE(appx_registry_add(root / "packages" / "plain.zip", "x64").ok());
  EXPECT_FALSE(appx_registry_add(root / "packages" / "missing.msix", "x64").ok());
  EXPECT_EQ(registry_and_aliases(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace tovimera
