#include "updates/manifest_origin.h"

#include "common/paths.h"

namespace tovimera {
namespace {

constexpr std::string_view kRelativePrefix = "./";

}  // namespace

bool is_http_source(std::string_view source) { return source.starts_with("http://"); }

std::filesystem::path local_manifest_base(const std::filesystem::path& path) {
  // An empty path or a bare root such as "/" has no parent, so "." is used; otherwise "m.json"
  // gives "" and "/srv/m.json" gives "/srv".
  if (path.empty() || (path.has_root_path() && path.relative_path().empty())) return ".";
  return path.parent_path();
}

ManifestOrigin ManifestOrigin::local_folder(std::filesystem::path folder) {
  return ManifestOrigin(std::move(folder));
}

ManifestOrigin ManifestOrigin::of_local_file(const std::filesystem::path& manifest_path) {
  return local_folder(local_manifest_base(manifest_path));
}

ManifestOrigin ManifestOrigin::url_folder(std::string folder_url) {
  return ManifestOrigin(std::move(folder_url));
}

ManifestOrigin ManifestOrigin::of_url(std::string_view manifest_url) {
  return url_folder(std::string(manifest_url.substr(0, manifest_url.rfind('/'))));
}

ManifestOrigin ManifestOrigin::of_source(std::string_view source) {
  if (is_http_source(source)) return of_url(source);
  return of_local_file(std::filesystem::path(std::string(source)));
}

std::optional<std::string> ManifestOrigin::resolve_relative_url(std::string_view url) const {
  const std::string* base = std::get_if<std::string>(&place_);
  if (base == nullptr || !url.starts_with(kRelativePrefix)) return std::nullopt;
  std::string_view folder = *base;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return std::string(folder) + "/" + std::string(url.substr(kRelativePrefix.size()));
}

std::string ManifestOrigin::text() const {
  if (const std::filesystem::path* local = folder()) return path_text(*local);
  return std::get<std::string>(place_);
}

}  // namespace tovimera
