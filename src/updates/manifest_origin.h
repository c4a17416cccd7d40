// Where a manifest was read from, and so what its relative URLs ("./rest")
// resolve against: a folder on this disk, or for a fetched manifest the URL
// folder it came from. A source that begins with "http://" is fetched; every
// other source is a local file path.
#ifndef TOVIMERA_UPDATES_MANIFEST_ORIGIN_H_
#define TOVIMERA_UPDATES_MANIFEST_ORIGIN_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tovimera {

// True for a (trimmed) source that names a manifest over HTTP.
bool is_http_source(std::string_view source);

// The folder of a local manifest file: its parent ("" for a bare file name,
// which resolves against the working folder), or "." when it has none.
std::filesystem::path local_manifest_base(const std::filesystem::path& path);

class ManifestOrigin {
 public:
  static ManifestOrigin local_folder(std::filesystem::path folder);
  // The folder of the local manifest file at `manifest_path`.
  static ManifestOrigin of_local_file(const std::filesystem::path& manifest_path);
  // A URL folder, given without the manifest's file name.
  static ManifestOrigin url_folder(std::string folder_url);
  // The URL of a fetched manifest up to, not including, its last "/".
  static ManifestOrigin of_url(std::string_view manifest_url);
  // A trimmed source as the update commands take it.
  static ManifestOrigin of_source(std::string_view source);

  bool is_url() const { return std::holds_alternative<std::string>(place_); }
  // The folder on this disk; absent for a URL origin.
  const std::filesystem::path* folder() const { return std::get_if<std::filesystem::path>(&place_); }

  // "./rest" against a URL origin: the URL folder without its trailing
  // slashes, "/", then rest. Absent for a local origin or another url.
  std::optional<std::string> resolve_relative_url(std::string_view url) const;

  // The folder or URL as text, for traces.
  std::string text() const;

 private:
  explicit ManifestOrigin(std::variant<std::filesystem::path, std::string> place)
      : place_(std::move(place)) {}

  std::variant<std::filesystem::path, std::string> place_;
};

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_MANIFEST_ORIGIN_H_
