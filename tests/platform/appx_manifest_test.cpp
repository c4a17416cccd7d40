/*
 * Tests the Store package manifest parser and the XML start-tag reader under it. A full manifest
 * is read into identity, applications and aliases; the publisher id and package names are derived
 * from an identity; manifests whose values could not name a folder, or whose XML carries a
 * document type, unknown references or broken markup, are refused with kInvalidInput; and a bundle
 * manifest yields its inner packages, resource packages included.
 */
#include "platform/appx_manifest.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml_start_tags.h"

namespace tovimera {
namespace {

// Holds a comment, an escaped ampersand, a single-quoted attribute and an upper-case architecture,
// each checked by the test below.
constexpr const char* kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- a Store package manifest -->
<Package xmlns="http://schemas.microsoft.com/appx/manifest/foundation/windows10"
         xmlns:uap5="http://schemas.microsoft.com/appx/manifest/uap/windows10/5">
  <Identity Name="OpenAI.Codex" Publisher="CN=Example &amp; Co, O=Example"
            Version="26.616.10790.0" ProcessorArchitecture="X64" />
  <Properties><DisplayName>Codex</DisplayName></Properties>
  <Applications>
    <Application Id="App" Executable="app\Codex.exe" EntryPoint="Windows.FullTrustApplication">
      <Extensions>
        <uap5:Extension Category="windows.appExecutionAlias" Executable="app\Codex.exe">
          <uap5:AppExecutionAlias><uap5:ExecutionAlias Alias='Codex.exe'/></uap5:AppExecutionAlias>
        </uap5:Extension>
      </Extensions>
    </Application>
  </Applications>
</Package>)";

TEST(AppxManifest, IdentityApplicationsAndAliasesAreRead) {
  Result<AppxManifest> manifest = parse_appx_manifest(kManifest);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->identity.name, "OpenAI.Codex");
  EXPECT_EQ(manifest->identity.publisher, "CN=Example & Co, O=Example");
  EXPECT_EQ(manifest->identity.version, "26.616.10790.0");
  // "X64" in the manifest comes back lower-cased.
  EXPECT_EQ(manifest->identity.architecture, "x64");
  ASSERT_EQ(manifest->applications.size(), 1u);
  EXPECT_EQ(manifest->applications[0].id, "App");
  EXPECT_EQ(manifest->applications[0].executable, "app\\Codex.exe");
  EXPECT_EQ(manifest->applications[0].aliases, std::vector<std::string>{"Codex.exe"});
}

TEST(AppxManifest, WindowsDerivesThePublisherIdAndTheNamesFromTheIdentity) {
  const AppxIdentity calculator{"Microsoft.WindowsCalculator",
                                "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US",
                                "11.2210.0.0", "x64", ""};
  // The expected values are those of the built-in Windows Calculator package; in the full name the
  // empty segment leaves two underscores between the architecture and the publisher id.
  EXPECT_EQ(appx_publisher_id(calculator.publisher), "8wekyb3d8bbwe");
  EXPECT_EQ(appx_package_family_name(calculator), "Microsoft.WindowsCalculator_8wekyb3d8bbwe");
  EXPECT_EQ(appx_package_full_name(calculator), "Microsoft.WindowsCalculator_11.2210.0.0_x64__8wekyb3d8bbwe");
}

TEST(AppxManifest, IdentitiesThatCouldNotNameAFolderAreRefused) {
  // Each case pairs a document with words its error must contain: path-like names, an empty
  // publisher, a three-part version, a part above 65535, an unknown architecture, a path in an
  // alias, no Identity, a document type declaration, an undeclared reference, and cut-off input.
  const std::pair<const char*, const char*> cases[] = {
      {R"(<Package><Identity Name="../evil" Publisher="CN=x" Version="1.0.0.0"/></Package>)", "Identity Name"},
      {R"(<Package><Identity Name=".." Publisher="CN=x" Version="1.0.0.0"/></Package>)", "Identity Name"},
      {R"(<Package><Identity Name="a/b/c" Publisher="CN=x" Version="1.0.0.0"/></Package>)", "Identity Name"},
      {R"(<Package><Identity Name="Good.Name" Publisher="" Version="1.0.0.0"/></Package>)", "Publisher"},
      {R"(<Package><Identity Name="Good.Name" Publisher="CN=x" Version="1.0.0"/></Package>)", "Version"},
      {R"(<Package><Identity Name="Good.Name" Publisher="CN=x" Version="1.0.0.65536"/></Package>)", "Version"},
      {R"(<Package><Identity Name="Good.Name" Publisher="CN=x" Version="1.0.0.0" ProcessorArchitecture="mips"/></Package>)",
       "ProcessorArchitecture"},
      {R"(<Package><Identity Name="Good.Name" Publisher="CN=x" Version="1.0.0.0"/>
          <Application Id="App" Executable="a.exe"><ExecutionAlias Alias="../x"/></Application></Package>)",
       "ExecutionAlias"},
      {R"(<Package><Properties/></Package>)", "no Identity"},
      {R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><Package/>)", "document type"},
      {R"(<Package><Identity Name="&e;" Publisher="CN=x" Version="1.0.0.0"/></Package>)", "unknown XML reference"},
      {R"(<Package><Identity Name="unterminated)", "malformed XML"},
  };
  for (const auto& [xml, words] : cases) {
    Result<AppxManifest> manifest = parse_appx_manifest(xml);
    ASSERT_FALSE(manifest.ok()) << xml;
    EXPECT_EQ(manifest.error_code(), ErrorCode::kInvalidInput) << xml;
    // Only the words are checked, not the whole message.
    EXPECT_NE(manifest.error().find(words), std::string::npos) << manifest.error();
  }
}

TEST(AppxManifest, ABundleListsItsInnerPackages) {
  Result<std::vector<AppxBundlePackage>> packages = parse_appx_bundle_manifest(R"(<?xml version="1.0"?>
<Bundle xmlns="http://schemas.microsoft.com/appx/2013/bundle" SchemaVersion="5.0">
  <Identity Name="OpenAI.Codex" Publisher="CN=x" Version="1.0.0.0"/>
  <Packages>
    <Package Type="application" Version="1.0.0.0" Architecture="x64" FileName="Codex_x64.msix" Offset="1" Size="2"/>
    <Package Type="application" Version="1.0.0.0" Architecture="arm64" FileName="Codex_arm64.msix"/>
    <Package Type="resource" ResourceId="split.scale-200" FileName="Codex_scale-200.msix"/>
  </Packages>
</Bundle>)");
  ASSERT_TRUE(packages.ok()) << packages.error();
  // The resource package is listed with its type, and packages without Offset or Size are listed
  // too.
  ASSERT_EQ(packages->size(), 3u);
  EXPECT_EQ((*packages)[1].architecture, "arm64");
  EXPECT_EQ((*packages)[1].file_name, "Codex_arm64.msix");
  EXPECT_EQ((*packages)[2].type, "resource");
  // One file name holding a path makes the whole bundle fail.
  EXPECT_FALSE(parse_appx_bundle_manifest(R"(<Bundle><Package FileName="../x.msix"/></Bundle>)").ok());
}

TEST(XmlStartTags, ReferencesPrefixesAndSkippedSections) {
  // The input starts with a UTF-8 byte order mark and a prolog; CDATA and comment contents are
  // skipped, so only Root and Child come back as tags.
  Result<std::vector<XmlStartTag>> tags = xml_start_tags(
      "\xEF\xBB\xBF<?xml version='1.0'?><a:Root xmlns:a='u' a:Key=\"&lt;&#x4E2D;&#25991;&gt;\">"
      "<![CDATA[<Hidden/>]]><!-- <Hidden/> --><Child/></a:Root>");
  ASSERT_TRUE(tags.ok()) << tags.error();
  ASSERT_EQ(tags->size(), 2u);
  EXPECT_EQ((*tags)[0].local_name, "Root");
  // Attributes are found by local name, and named and numeric references are decoded into UTF-8
  // text.
  EXPECT_EQ((*tags)[0].attribute("Key"), "<中文>");
  // The xmlns:a declaration is not returned as an attribute named "a".
  EXPECT_EQ((*tags)[0].attribute("a"), std::nullopt);
  EXPECT_EQ((*tags)[1].local_name, "Child");
}

}  // namespace
}  // namespace tovimera
