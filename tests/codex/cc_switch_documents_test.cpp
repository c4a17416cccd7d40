/*
 * Golden-file tests for the cc_switch JSON builders. Each document is pretty-printed through
 * testing::pretty_json_file_text and compared byte for byte with a fixture under the codex fixture
 * folder. The last test checks that the config document embeds exactly what the codex builders
 * give for the same inputs.
 */
#include "codex/cc_switch_documents.h"

#include <gtest/gtest.h>

#include "codex/codex_documents.h"
#include "common/managed_file_writer.h"
#include "support/pretty_json.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

// TOVIMERA_TEST_FIXTURES is a macro supplied at build time; every fixture read in this file is
// under its codex subfolder.
const std::filesystem::path kFixtures = std::filesystem::path(TOVIMERA_TEST_FIXTURES) / "codex";

std::string pretty(const Json& document) { return testing::pretty_json_file_text(document); }

TEST(CcSwitchDocuments, SettingsJsonGoldenKeepsBackslashes) {
  // The C++ literal holds single backslashes, so the fixture pins how a Windows-style path comes
  // out in the settings document.
  EXPECT_EQ(pretty(build_cc_switch_settings_json("C:\\Users\\Me\\AppData\\Local\\TOVIMERA\\codex")),
            testing::read_file(kFixtures / "cc_switch_settings.json"));
}

TEST(CcSwitchDocuments, ConfigJsonGolden) {
  const Json config =
      build_cc_switch_config_json("pro", "tovimera", "http://127.0.0.1:9999/v1", "sk-token");
  EXPECT_EQ(pretty(config), testing::read_file(kFixtures / "cc_switch_config.json"));
  // Pins the JSON type of "version" directly, apart from its text in the golden comparison.
  EXPECT_TRUE(config["version"].is_number_integer());
}

TEST(CcSwitchDocuments, ConfigStringIsTheCodexConfigTomlForTheSameInputs) {
  // The model name holds a quote and the base URL a backslash, so the embedded TOML only matches
  // if both builders escape alike; the token is empty.
  const Json config = build_cc_switch_config_json("max", "m\"x", "http://gw/\\v1", "");
  const Json& provider = config["codex"]["providers"]["tovimera"];
  EXPECT_EQ(provider["settingsConfig"]["config"].get<std::string>(),
            build_codex_config_toml("m\"x", "http://gw/\\v1"));
  // The argument order differs between the two builders: build_cc_switch_config_json takes the
  // plan first, codex_auth_entries takes the token first.
  EXPECT_EQ(provider["settingsConfig"]["auth"], codex_auth_entries("", "max"));
  // An empty token still gives an OPENAI_API_KEY entry, holding the empty string.
  EXPECT_EQ(provider["settingsConfig"]["auth"]["OPENAI_API_KEY"], "");
}

}  // namespace
}  // namespace tovimera
