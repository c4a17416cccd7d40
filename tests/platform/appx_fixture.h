// Store package files made by the tests: a zip holding an AppxManifest.xml
// and a small program, or a bundle of such packages.
#ifndef TOVIMERA_TESTS_PLATFORM_APPX_FIXTURE_H_
#define TOVIMERA_TESTS_PLATFORM_APPX_FIXTURE_H_

#include <filesystem>
#include <string>
#include <vector>

#include "platform/zip_fixture.h"
#include "support/sandbox.h"

namespace tovimera::testing {

// The defaults describe an x64 package whose manifest names app\Codex.exe and a Codex.exe alias;
// tests change single fields to get a manifest that differs or is refused.
struct AppxFixture {
  std::string name = "OpenAI.Codex";
  std::string version = "26.616.10790.0";
  std::string architecture = "x64";
  std::string executable = "app\\Codex.exe";
  std::string alias = "Codex.exe";
  // The program: a script that writes its arguments to `marker`.
  std::filesystem::path marker;
  // Added by write_appx after its three standard entries.
  std::vector<ZipEntry> extra_entries = {};
};

inline std::string appx_manifest_xml(const AppxFixture& fixture) {
  // An empty alias leaves out the whole Extensions element rather than writing an empty Alias
  // attribute.
  const std::string alias =
      fixture.alias.empty()
          ? ""
          : R"(<Extensions><uap5:Extension Category="windows.appExecutionAlias"><uap5:AppExecutionAlias>)"
            R"(<uap5:ExecutionAlias Alias=")" + fixture.alias + R"("/></uap5:AppExecutionAlias></uap5:Extension></Extensions>)";
  // The field values are pasted in as given, with no XML escaping, so the test controls exactly
  // what the parser sees.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10" xmlns:uap5="u5">
  <Identity Name=")" + fixture.name + R"(" Publisher="CN=Tovimera Test Publisher" Version=")" + fixture.version +
         R"(" ProcessorArchitecture=")" + fixture.architecture + R"("/>
  <Applications><Application Id="App" Executable=")" + fixture.executable + R"(">)" + alias +
         R"(</Application></Applications>
</Package>)";
}

inline void write_appx(const std::filesystem::path& path, const AppxFixture& fixture) {
  // The program is always stored at app/Codex.exe, whatever `executable` names.
  std::vector<ZipEntry> entries = {
      {"AppxManifest.xml", appx_manifest_xml(fixture)},
      {"app/Codex.exe", "#!/bin/sh\necho \"$@\" > '" + fixture.marker.string() + "'\n"},
      {"app/resources/app.asar", "payload"},
  };
  entries.insert(entries.end(), fixture.extra_entries.begin(), fixture.extra_entries.end());
  write_zip(path, entries);
}

// A bundle holding one package per architecture.
inline void write_appx_bundle(const std::filesystem::path& path, AppxFixture fixture,
                              const std::vector<std::string>& architectures) {
  std::string listing;
  std::vector<ZipEntry> entries;
  // `fixture` is a copy, so setting its architecture for each inner package leaves the caller's
  // value alone; each package is written beside the bundle as inner-<arch>.msix, read back and
  // embedded.
  for (const std::string& architecture : architectures) {
    fixture.architecture = architecture;
    const std::filesystem::path inner = path.parent_path() / ("inner-" + architecture + ".msix");
    write_appx(inner, fixture);
    const std::string file_name = "Codex_" + architecture + ".msix";
    listing += R"(<Package Type="application" Architecture=")" + architecture + R"(" FileName=")" +
               file_name + R"("/>)";
    entries.push_back({file_name, read_file(inner)});
  }
  // The bundle's own identity is fixed and does not follow fixture.name or fixture.version.
  entries.push_back({"AppxMetadata/AppxBundleManifest.xml",
                     R"(<Bundle><Identity Name="OpenAI.Codex" Publisher="CN=x" Version="1.0.0.0"/><Packages>)" +
                         listing + "</Packages></Bundle>"});
  write_zip(path, entries);
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_APPX_FIXTURE_H_
