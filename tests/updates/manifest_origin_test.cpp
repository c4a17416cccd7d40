#include "updates/manifest_origin.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(ManifestOrigin, SourcesBecomeAUrlFolderOrALocalFolder) {
  struct Case {
    std::string_view source;
    bool is_url;
    std::string text;
  };
  // Only the last slash and what follows it are cut, so "a//latest.json" keeps one slash; a bare
  // name gives empty text, and "/" alone gives ".".
  const Case cases[] = {
      {"http://127.0.0.1:9999/downloads/tovimera-bundles/updates/latest.json", true,
       "http://127.0.0.1:9999/downloads/tovimera-bundles/updates"},
      {"http://127.0.0.1:9999/a//latest.json", true, "http://127.0.0.1:9999/a/"},
      {"/srv/m/latest.json", false, "/srv/m"},
      {"latest.json", false, ""},
      {"/", false, "."},
      // Only the exact lower-case scheme is fetched.
      {"HTTP://h/x/latest.json", false, "HTTP://h/x"},
  };
  for (const Case& c : cases) {
    const ManifestOrigin origin = ManifestOrigin::of_source(c.source);
    EXPECT_EQ(origin.is_url(), c.is_url) << c.source;
    // folder() is null exactly for the URL cases in this table.
    EXPECT_EQ(origin.folder() == nullptr, c.is_url) << c.source;
    EXPECT_EQ(origin.text(), c.text) << c.source;
  }
}

TEST(ManifestOrigin, OnlyRelativeUrlsOfAUrlOriginResolve) {
  // The folder's trailing slashes collapse to one when joining; "./" is dropped, "../" is kept as
  // text rather than resolved, and anything not starting with exactly "./", including a leading
  // space or an absolute URL, is refused.
  const ManifestOrigin fetched = ManifestOrigin::url_folder("http://h/a///");
  const ManifestOrigin local = ManifestOrigin::local_folder("/srv");
  using Resolved = std::optional<std::string>;
  EXPECT_EQ(fetched.resolve_relative_url("./x.zip"), Resolved("http://h/a/x.zip"));
  EXPECT_EQ(fetched.resolve_relative_url("./../y"), Resolved("http://h/a/../y"));
  EXPECT_EQ(fetched.resolve_relative_url("./"), Resolved("http://h/a/"));
  EXPECT_EQ(fetched.resolve_relative_url(" ./x.zip"), std::nullopt);
  EXPECT_EQ(fetched.resolve_relative_url("x.zip"), std::nullopt);
  EXPECT_EQ(fetched.resolve_relative_url("http://h/x.zip"), std::nullopt);
  EXPECT_EQ(local.resolve_relative_url("./x.zip"), std::nullopt);
}

}  // namespace
}  // namespace tovimera
