/*
 * Parses Store package manifests from their XML start tags and derives Windows package names from
 * the identity. parse_appx_manifest keeps the first Identity and checks each field, collects
 * Application entries and attaches each ExecutionAlias to the Application before it;
 * parse_appx_bundle_manifest lists the inner Package entries. appx_publisher_id hashes the
 * publisher's UTF-16LE form with SHA-256 and base32-encodes the first 64 bits, and the full and
 * family names join identity fields with that id.
 */
#include "platform/appx_manifest.h"

#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <optional>

#include "common/ascii_case.h"
#include "platform/xml_start_tags.h"

namespace tovimera {
namespace {

Error invalid(const std::string& text) {
  return Error{ErrorCode::kInvalidInput, "package manifest " + text};
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Four dot-separated numbers of 0 to 65535.
bool is_valid_version(std::string_view version) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = version.find('.', start);
    // Each part runs from `start` to the next dot or the end; an empty part, as in "1..2.3" or
    // after a trailing dot, is refused.
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(part)) > 65535) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Three parts such as "1.0.0" or five such as "1.0.0.0.0" are refused.
  return parts == 4;
}

bool is_valid_architecture(std::string_view architecture) {
  for (std::string_view known : {"x86", "x64", "arm", "arm64", "neutral"}) {
    if (architecture == known) return true;
  }
  return false;
}

bool is_valid_application_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    if (!is_ascii_alnum(c) && c != '.') return false;
  }
  return true;
}

// One normal file name: not empty, ".", "..", and without separators, ":"
// or control characters.
bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// UTF-16LE of valid UTF-8 text.
std::string utf16le(std::string_view utf8) {
  std::string out;
  auto unit = [&out](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, else four; the mask below keeps only its payload bits.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    // Code points above the basic plane become a surrogate pair: U+1F600 leaves 0xF600 after the
    // subtraction, so 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace

std::string appx_publisher_id(std::string_view publisher) {
  const std::string bytes = utf16le(publisher);
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  uint64_t bits = 0;
  // The first eight digest bytes, read big-endian, fill the 64 bits.
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | digest[i];
  constexpr std::string_view kCrockford = "0123456789abcdefghjkmnpqrstvwxyz";
  // 65 bits (the 64 and one zero bit) in 13 groups of five, highest first.
  std::string id;
  for (int group = 0; group < 13; ++group) {
    const int shift = 64 - 5 * (group + 1);  // position of the group's lowest bit
    // Groups 0 to 11 shift right (group 0 by 59 takes bits 63 to 59); group 12 has shift -1, so
    // its value is the low four bits moved up one with a zero bit below.
    const uint64_t value = shift >= 0 ? (bits >> shift) & 0x1F : (bits << -shift) & 0x1F;
    id += kCrockford[value];
  }
  return id;
}

std::string appx_package_full_name(const AppxIdentity& identity) {
  return identity.name + "_" + identity.version + "_" + identity.architecture + "_" +
         identity.resource_id + "_" + appx_publisher_id(identity.publisher);
}

std::string appx_package_family_name(const AppxIdentity& identity) {
  return identity.name + "_" + appx_publisher_id(identity.publisher);
}

bool is_valid_appx_package_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 50 || name == "." || name == "..") return false;
  for (const char c : name) {
    if (!is_ascii_alnum(c) && c != '.' && c != '-') return false;
  }
  return true;
}

Result<AppxManifest> parse_appx_manifest(std::string_view xml) {
  Result<std::vector<XmlStartTag>> tags = xml_start_tags(xml);
  if (!tags) return std::move(tags).take_error();
  AppxManifest manifest;
  bool has_identity = false;
  for (const XmlStartTag& tag : *tags) {
    // Only the first Identity is read; later Identity tags fall to the other branches and are
    // ignored.
    if (tag.local_name == "Identity" && !has_identity) {
      has_identity = true;
      AppxIdentity& identity = manifest.identity;
      identity.name = tag.attribute("Name").value_or("");
      identity.publisher = tag.attribute("Publisher").value_or("");
      identity.version = tag.attribute("Version").value_or("");
      // A missing architecture counts as neutral, and lowering the case before the check lets
      // "X64" pass as "x64".
      identity.architecture = ascii_lowercase(tag.attribute("ProcessorArchitecture").value_or("neutral"));
      identity.resource_id = tag.attribute("ResourceId").value_or("");
      if (!is_valid_appx_package_name(identity.name)) return invalid("has an invalid Identity Name: " + identity.name);
      if (identity.publisher.empty()) return invalid("has no Identity Publisher");
      if (!is_valid_version(identity.version)) return invalid("has an invalid Identity Version: " + identity.version);
      if (!is_valid_architecture(identity.architecture)) {
        return invalid("has an unknown ProcessorArchitecture: " + identity.architecture);
      }
      // ResourceId may be absent, but when given it must meet the package name rules.
      if (!identity.resource_id.empty() && !is_valid_appx_package_name(identity.resource_id)) {
        return invalid("has an invalid ResourceId: " + identity.resource_id);
      }
    } else if (tag.local_name == "Application") {
      AppxApplication application{tag.attribute("Id").value_or(""), tag.attribute("Executable").value_or(""), {}};
      if (!is_valid_application_id(application.id)) return invalid("has an invalid Application Id: " + application.id);
      manifest.applications.push_back(std::move(application));
    } else if (tag.local_name == "ExecutionAlias" && !manifest.applications.empty()) {
      const std::string alias = tag.attribute("Alias").value_or("");
      if (!is_plain_file_name(alias)) return invalid("has an invalid ExecutionAlias: " + alias);
      manifest.applications.back().aliases.push_back(alias);
    }
  }
  // A manifest with no Identity tag is refused even if it lists applications.
  if (!has_identity) return invalid("has no Identity");
  return manifest;
}

Result<std::vector<AppxBundlePackage>> parse_appx_bundle_manifest(std::string_view xml) {
  Result<std::vector<XmlStartTag>> tags = xml_start_tags(xml);
  if (!tags) return std::move(tags).take_error();
  std::vector<AppxBundlePackage> packages;
  for (const XmlStartTag& tag : *tags) {
    std::optional<std::string> file_name = tag.attribute("FileName");
    // Other tags, and Package tags without a FileName, are skipped.
    if (tag.local_name != "Package" || !file_name) continue;
    // The file name is later joined to the unpack folder, so separators, ":", "." and ".." are
    // refused here.
    if (!is_plain_file_name(*file_name)) return invalid("names an invalid bundle package file: " + *file_name);
    // Type defaults to application and Architecture to neutral, lowercased so it can be compared
    // with the host name.
    packages.push_back({tag.attribute("Type").value_or("application"),
                        ascii_lowercase(tag.attribute("Architecture").value_or("neutral")), *file_name});
  }
  return packages;
}

}  // namespace tovimera
