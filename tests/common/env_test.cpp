/*
 * Tests reading environment variables and the folders and path texts built from them. Each test
 * sets or unsets variables just before the call, because the functions read the environment on
 * every call. optional_env trims and validates, env_flag_truthy accepts a fixed word list, and
 * raw_env returns values untouched. Folder lookups fall back from one variable to the next.
 */
#include "common/env.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::set_env;
using testing::unset_env;

// An expected nullopt means the variable counts as absent.
struct OptionalEnvCase {
  const char* value;  // nullptr: unset
  std::optional<std::string> expected;
};

// Trimming covers ASCII and Unicode white space at both ends but keeps inner white space. Any
// invalid UTF-8 makes the whole value absent rather than partly kept.
TEST(OptionalEnv, TrimsUnicodeWhiteSpaceAndDropsBlankOrInvalidValues) {
  const OptionalEnvCase cases[] = {
      {nullptr, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\t\r\n", std::nullopt},
      {"\u3000\u3000", std::nullopt},
      {"value", "value"},
      {"  value\t", "value"},
      {"value\r\n", "value"},
      {"\u3000value\u00a0", "value"},
      {"\u2028two words\u205f", "two words"},
      {"\xe3\x80\x80 inner \xe3\x80\x80 kept \t", "inner \u3000 kept"},
      {"bad \xff byte", std::nullopt},
      {"\xc0\xaf", std::nullopt},  // overlong "/" is not valid UTF-8
  };
  for (const OptionalEnvCase& c : cases) {
    // The same variable is reused, so each case must set or unset it, or the previous case's value
    // would leak in.
    if (c.value == nullptr) {
      unset_env("TOVIMERA_SAMPLE");
    } else {
      set_env("TOVIMERA_SAMPLE", c.value);
    }
    EXPECT_EQ(optional_env("TOVIMERA_SAMPLE"), c.expected)
        << "value: " << (c.value ? c.value : "(unset)");
  }
}

TEST(OptionalEnv, ReadsTheEnvironmentAfreshOnEveryCall) {
  set_env("TOVIMERA_SAMPLE", "first");
  EXPECT_EQ(optional_env("TOVIMERA_SAMPLE"), "first");
  set_env("TOVIMERA_SAMPLE", "second");
  EXPECT_EQ(optional_env("TOVIMERA_SAMPLE"), "second");
}

// After trimming, only "1", "yes", "YES", "true" and "TRUE" are on. Mixed case, "on", other
// numbers, blank, invalid bytes and an unset variable are all off.
TEST(EnvFlagTruthy, OnlyFiveExactWordsTurnASwitchOn) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true},      {"yes", true},   {"YES", true},   {"true", true},  {"TRUE", true},
      {" true\t", true}, {"\u3000YES\u3000", true},
      {"Yes", false},   {"True", false}, {"on", false},   {"ON", false},   {"0", false},
      {"2", false},     {"11", false},   {"y", false},    {"enabled", false}, {"", false},
      {"   ", false},   {"tr\xffue", false},
  };
  for (const auto& [value, expected] : cases) {
    set_env("TOVIMERA_SWITCH", value);
    EXPECT_EQ(env_flag_truthy("TOVIMERA_SWITCH"), expected) << "value: " << value;
  }
  unset_env("TOVIMERA_SWITCH");
  EXPECT_FALSE(env_flag_truthy("TOVIMERA_SWITCH"));
}

// Unlike optional_env, an empty value is kept distinct from unset, and spaces survive.
TEST(RawEnv, KeepsEmptyAndUntrimmedValues) {
  set_env("TOVIMERA_PATHISH", "  /a b ");
  EXPECT_EQ(raw_env("TOVIMERA_PATHISH"), "  /a b ");
  set_env("TOVIMERA_PATHISH", "");
  EXPECT_EQ(raw_env("TOVIMERA_PATHISH"), "");
  unset_env("TOVIMERA_PATHISH");
  EXPECT_EQ(raw_env("TOVIMERA_PATHISH"), std::nullopt);
}

struct HomeCase {
  const char* home;     // nullptr: unset
  const char* profile;  // nullptr: unset
  const char* expected_home;
};

// HOME wins whenever set, even empty. Otherwise USERPROFILE is used, otherwise ".", and values are
// never trimmed. data_dir is home_dir plus ".tovimera" in every case.
TEST(HomeFolder, HomeThenUserProfileThenWorkingFolderWithEmptyValuesCounting) {
  const HomeCase cases[] = {
      {"/h", "/p", "/h"},
      {nullptr, "/p", "/p"},
      {"", "/p", ""},
      {nullptr, "", ""},
      {nullptr, nullptr, "."},
      {" /spaced ", nullptr, " /spaced "},
  };
  for (const HomeCase& c : cases) {
    c.home ? set_env("HOME", c.home) : unset_env("HOME");
    c.profile ? set_env("USERPROFILE", c.profile) : unset_env("USERPROFILE");
    EXPECT_EQ(home_dir(), std::filesystem::path(c.expected_home))
        << "HOME=" << (c.home ? c.home : "(unset)")
        << " USERPROFILE=" << (c.profile ? c.profile : "(unset)");
    EXPECT_EQ(data_dir(), std::filesystem::path(c.expected_home) / ".tovimera");
  }
}

// A set LOCALAPPDATA wins even when empty, giving a relative "TOVIMERA". Otherwise "AppData/Local"
// under USERPROFILE is used, otherwise "./TOVIMERA".
TEST(LocalFolder, LocalAppDataThenUserProfileAppDataLocal) {
  set_env("LOCALAPPDATA", "/local");
  EXPECT_EQ(local_tovimera_dir(), std::filesystem::path("/local/TOVIMERA"));
  set_env("LOCALAPPDATA", "");
  EXPECT_EQ(local_tovimera_dir(), std::filesystem::path("TOVIMERA"));
  unset_env("LOCALAPPDATA");
  set_env("USERPROFILE", "/p");
  EXPECT_EQ(local_tovimera_dir(), std::filesystem::path("/p/AppData/Local/TOVIMERA"));
  unset_env("USERPROFILE");
  EXPECT_EQ(local_tovimera_dir(), std::filesystem::path("./TOVIMERA"));
}

// With both variables unset, the first reading falls back to HOME's ".tovimera" while the text
// reading gives nothing. A non-UTF-8 LOCALAPPDATA is used as raw bytes by the first but skipped by
// the second.
TEST(LocalFolder, EachLastFallbackAndTheTextOnlyReading) {
  struct Case {
    const char* local;    // nullptr: unset
    const char* profile;  // nullptr: unset
    std::filesystem::path or_data_dir;
    std::optional<std::filesystem::path> from_text;
  };
  const Case cases[] = {
      {"/local", "/p", "/local/TOVIMERA", "/local/TOVIMERA"},
      {"", nullptr, "TOVIMERA", "TOVIMERA"},
      {nullptr, "/p", "/p/AppData/Local/TOVIMERA", "/p/AppData/Local/TOVIMERA"},
      {nullptr, nullptr, "/h/.tovimera", std::nullopt},
      // Bytes that are not text: used as they are, or skipped as unset.
      {"/bad\xff", "/p", "/bad\xff/TOVIMERA", "/p/AppData/Local/TOVIMERA"},
      {"/bad\xff", "/q\xfe", "/bad\xff/TOVIMERA", std::nullopt},
  };
  set_env("HOME", "/h");
  for (const Case& c : cases) {
    c.local ? set_env("LOCALAPPDATA", c.local) : unset_env("LOCALAPPDATA");
    c.profile ? set_env("USERPROFILE", c.profile) : unset_env("USERPROFILE");
    EXPECT_EQ(local_tovimera_dir_or_data_dir(), c.or_data_dir) << c.or_data_dir;
    EXPECT_EQ(local_tovimera_dir_from_text_env(), c.from_text) << c.or_data_dir;
  }
}

// Backslashes become slashes, trailing slashes go (so "/" becomes empty) and only ASCII letters
// are lowercased.
TEST(NormalizePathForCompare, SeparatorsTrailingSlashesAndAsciiCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\Users\\Me\\AppData\\Local\\TOVIMERA\\bin\\", "c:/users/me/appdata/local/tovimera/bin"},
      {"c:/users/me/appdata/local/tovimera/bin", "c:/users/me/appdata/local/tovimera/bin"},
      {"C:\\Users\\Me\\", "c:/users/me"},
      {"/Home/X///", "/home/x"},
      {"/Home/ÄÖ/Ü//", "/home/ÄÖ/Ü"},
      {"/Ünï/ÄB", "/Ünï/Äb"},
      {"///", ""},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_EQ(normalize_path_for_compare(path), want) << path;
  }
  EXPECT_EQ(normalize_path_for_compare("C:\\Bin\\"), normalize_path_for_compare("c:/bin"));
}

// Both functions agree on every case. Each bad byte becomes U+FFFD, a cut sequence becomes a
// single one, and an encoded surrogate becomes three.
TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"/plain/path.json", "/plain/path.json"},
      {"/中文/配置.json", "/中文/配置.json"},
      {"/bad\xff/x", "/bad\uFFFD/x"},
      {"/two\xe2\x82/x", "/two\uFFFD/x"},  // a cut sequence is one replacement
      {"/\xed\xa0\x80", "/\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(path_text(std::filesystem::path(raw)), expected);
    EXPECT_EQ(owned_path_text(std::filesystem::path(raw)), expected);
  }
}

}  // namespace
}  // namespace tovimera
