/*
 * Tests for the update download policy: the fixed base URL that updates must come from, and how a
 * module url in a manifest is checked, resolved to a download URL, or turned into a local file
 * path. A ManifestOrigin is either a URL folder or a local folder. check_artifact_url_policy
 * decides what a url may be on a given origin. resolve_artifact_url joins relative urls for URL
 * origins. local_artifact_candidate gives a file path only for local origins.
 */
#include "updates/update_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "common/path_from_text.h"

namespace tovimera {
namespace {

// Default builds put the maker's download host on loopback.
constexpr std::string_view kBase = "http://127.0.0.1:9999/downloads/tovimera-bundles/";

// The exact refusal text the policy gives for a url outside kBase.
std::string refusal(std::string_view url) {
  return "TOVIMERA only downloads updates from " + std::string(kBase) + "; rejected " +
         std::string(url);
}

TEST(UpdatePolicy, BaseUrlIsOnTheDownloadHost) {
  EXPECT_EQ(update_base_url(), kBase);
  // The base must match as a prefix including its trailing slash, and the scheme must match in
  // lower case.
  EXPECT_TRUE(is_under_update_base(std::string(kBase) + "updates/x.json"));
  EXPECT_FALSE(is_under_update_base("http://127.0.0.1:9999/downloads/tovimera-bundles"));
  EXPECT_FALSE(is_under_update_base("HTTP://127.0.0.1:9999/downloads/tovimera-bundles/a"));
}

TEST(UpdatePolicy, ArtifactUrlTable) {
  const ManifestOrigin local_base = ManifestOrigin::local_folder("/srv/manifests");
  const ManifestOrigin http_base = ManifestOrigin::url_folder(std::string(kBase) + "updates/tovimera");
  const ManifestOrigin foreign_base = ManifestOrigin::url_folder("http://127.0.0.1:8080/elsewhere");
  struct Case {
    ManifestOrigin base;
    std::string url;
    std::string error;  // empty: allowed
  };
  const Case cases[] = {
      {local_base, "file:///opt/a.zip", ""},
      {local_base, "file://C:/a.zip", ""},
      {local_base, "./a.zip", ""},
      {local_base, "./../../etc/passwd", ""},
      {http_base, "./a.zip", ""},
      {http_base, std::string(kBase) + "a.zip", ""},
      {local_base, "  " + std::string(kBase) + "a.zip  ", ""},
      {foreign_base, "./a.zip", refusal("http://127.0.0.1:8080/elsewhere/a.zip")},
      {local_base, "http://127.0.0.1:9998/downloads/tovimera-bundles/a.zip",
       refusal("http://127.0.0.1:9998/downloads/tovimera-bundles/a.zip")},
      {local_base, "http://example.com/a.zip", refusal("http://example.com/a.zip")},
      {local_base, "https://127.0.0.1:9999/downloads/tovimera-bundles/a.zip",
       "unsupported artifact url: https://127.0.0.1:9999/downloads/tovimera-bundles/a.zip"},
      {local_base, "HTTP://127.0.0.1:9999/downloads/tovimera-bundles/a.zip",
       "unsupported artifact url: HTTP://127.0.0.1:9999/downloads/tovimera-bundles/a.zip"},
      {local_base, "/opt/a.zip", "unsupported artifact url: /opt/a.zip"},
      {local_base, "a.zip", "unsupported artifact url: a.zip"},
      {local_base, "ftp://host/a.zip", "unsupported artifact url: ftp://host/a.zip"},
  };
  for (const Case& c : cases) {
    const Status checked = check_artifact_url_policy(c.base, c.url);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.ok()) << c.url << " on " << c.base.text() << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked.ok()) << c.url << " on " << c.base.text();
      EXPECT_EQ(checked.error(), c.error) << c.url << " on " << c.base.text();
    }
  }
}

TEST(UpdatePolicy, ResolveArtifactUrl) {
  const ManifestOrigin http_base =
      ManifestOrigin::url_folder("http://127.0.0.1:9999/downloads/tovimera-bundles///");
  const ManifestOrigin srv = ManifestOrigin::local_folder("/srv");
  // Repeated trailing slashes on the origin collapse to one, and the "./" prefix is dropped.
  EXPECT_EQ(resolve_artifact_url(http_base, "./x").value(),
            "http://127.0.0.1:9999/downloads/tovimera-bundles/x");
  // Blanks are trimmed only at the ends. A ".." segment and an inner space are kept as written.
  EXPECT_EQ(resolve_artifact_url(http_base, " ./../a b.zip ").value(),
            "http://127.0.0.1:9999/downloads/tovimera-bundles/../a b.zip");
  // Absolute urls come back trimmed and unchanged. The base-host rule is not applied here but in
  // check_artifact_url_policy.
  EXPECT_EQ(resolve_artifact_url(srv, " file:///a.zip ").value(), "file:///a.zip");
  EXPECT_EQ(resolve_artifact_url(srv, "http://h/a").value(), "http://h/a");
  // A relative url on a local origin has no URL to resolve to. local_artifact_candidate handles
  // that case instead.
  EXPECT_EQ(resolve_artifact_url(ManifestOrigin::local_folder("/srv/manifests"), "./x").error(),
            "unsupported artifact url: ./x");
  EXPECT_EQ(resolve_artifact_url(http_base, "x").error(), "unsupported artifact url: x");
}

TEST(UpdatePolicy, LocalArtifactCandidateComesFromTheUrlAsWritten) {
  const ManifestOrigin local_base = ManifestOrigin::local_folder("/srv/manifests");
  const ManifestOrigin http_base = ManifestOrigin::url_folder(std::string(kBase) + "updates");
  const std::tuple<ManifestOrigin, std::string, std::optional<std::filesystem::path>> cases[] = {
      {local_base, "file://C:/a.zip", "C:/a.zip"},
      {local_base, "file:///opt/a%20b.zip", "/opt/a%20b.zip"},
      {local_base, "./sub/a.zip", "/srv/manifests/sub/a.zip"},
      {ManifestOrigin::local_folder(""), "./a.zip", "a.zip"},
      {local_base, " ./a.zip", std::nullopt},
      {http_base, "./a.zip", std::nullopt},
      {local_base, std::string(kBase) + "a.zip", std::nullopt},
  };
  for (const auto& [base, url, expected] : cases) {
    EXPECT_EQ(local_artifact_candidate(base, url).value(), expected) << url << " on " << base.text();
  }
  // A NUL would cut the path short: refused, whatever follows it.
  const std::string nul(1, '\0');
  for (const std::string& url : {"file:///a.zip" + nul + ".txt", "./a" + nul}) {
    EXPECT_EQ(local_artifact_candidate(local_base, url).error(), kNulInPathText) << url;
  }
  // On a URL origin no path is formed, so the NUL does not cause an error.
  EXPECT_EQ(local_artifact_candidate(http_base, "./a" + nul).value(), std::nullopt);
}

}  // namespace
}  // namespace tovimera
