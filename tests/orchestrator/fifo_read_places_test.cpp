// Every place that opens a file by name for reading, with a FIFO (or a link
// to one) at that name: each answers at once, and the error names the path.
// Each read runs in a child process, so a place that waits for the FIFO's
// other end fails the test instead of hanging the suite.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "codex/cc_switch_database.h"
#include "codex/cc_switch_documents.h"
#include "common/file_copy.h"
#include "platform/archive_expansion.h"
#include "support/child_run.h"
#include "support/sandbox.h"
#include "updates/module_install.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;

std::string error_or(const Status& status) { return status ? "no error" : status.error(); }

struct ReadPlace {
  const char* what;
  fs::path name;  // where the FIFO goes, inside the case's folder
  std::function<std::string(const fs::path& folder)> read;
  // The answer for a FIFO at `at`, or for a link there to one.
  std::function<std::string(const fs::path& at, bool through_link)> want;
};

constexpr const char* kRefusedText = ": Invalid argument (os error 22)";

TEST(FifoReadPlaces, EveryPlaceAnswersAtOnceNamingThePath) {
  const ReadPlace places[] = {
      {"CC Switch database", "cc-switch.db",
       [](const fs::path& folder) {
         Result<CcSwitchDatabaseOutcome> written = write_cc_switch_database(
             folder, build_cc_switch_settings_json("/codex"),
             build_cc_switch_config_json("plus", "tovimera", "http://gw/v1", "sk-1"), false);
         return written ? std::string("no error") : written.error();
       },
       [](const fs::path& at, bool) {
         return "failed to open cc-switch database " + at.string() + kRefusedText;
       }},
      {"archive", "package.zip",
       [](const fs::path& folder) {
         return error_or(expand_archive_securely(folder / "package.zip", folder / "out"));
       },
       [](const fs::path& at, bool) { return "failed to read archive " + at.string() + kRefusedText; }},
      {"module before its backup", fs::path("modules") / "core" / "core.bin",
       [](const fs::path& folder) {
         testing::write_file(folder / "core.bin", "new module");
         Result<InstalledArtifact> installed = install_artifact(
             folder / "core.bin", folder / "modules", "core", "1.0", std::string(64, '0'));
         return installed ? std::string("no error") : installed.error();
       },
       // A link at the module's place is no file of the system's: nothing
       // it names is read, and the install goes on to check its own copy.
       [](const fs::path& at, bool through_link) {
         return through_link ? std::string("core artifact hash mismatch")
                             : "failed to read " + at.string() + kRefusedText;
       }},
      // The copy's callers name both ends; the copy itself answers at once.
      {"copy source", "source",
       [](const fs::path& folder) {
         return error_or(copy_file_atomically(folder / "source", folder / "copy"));
       },
       [](const fs::path&, bool) { return std::string("Invalid argument (os error 22)"); }},
  };
  int index = 0;
  for (const ReadPlace& place : places) {
    for (const bool through_link : {false, true}) {
      SCOPED_TRACE(std::string(place.what) + (through_link ? " (link to a FIFO)" : " (FIFO)"));
      const fs::path folder = sandbox().root() / ("case" + std::to_string(index++));
      const fs::path at = folder / place.name;
      fs::create_directories(at.parent_path());
      const fs::path fifo = through_link ? sandbox().root() / ("fifo" + std::to_string(index)) : at;
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      if (through_link) fs::create_symlink(fifo, at);
      const std::optional<std::string> answer =
          testing::run_in_child([&] { return place.read(folder); }, std::chrono::seconds(20));
      ASSERT_TRUE(answer.has_value()) << "the read waited on the FIFO";
      EXPECT_EQ(*answer, place.want(at, through_link));
    }
  }
}

}  // namespace
}  // namespace tovimera
