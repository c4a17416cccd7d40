/*
 * Maps bundle-manifest.json onto the manifest records through the strict JSON reader, picks an
 * entry's local file and an app's record by id, and walks a parsed document for URLs that leave
 * the controlled mirror. The URL walk works on any parsed value, while reading fills the records.
 * find_offline_bundle runs the walk first, so a refused URL is reported even in a file whose
 * records would fail to read.
 */
#include "market/offline_manifest.h"

#include "common/strict_json_decode.h"
#include "market/controlled_mirror.h"

namespace tovimera {

JsonReadStatus read_json(const JsonIn& in, OfflineArchBundle& bundle) {
  // These key strings are the JSON names the file must use; renaming one changes which manifests
  // read.
  return read_json_record(in, "struct OfflineArchBundle",
                          {json_field("executable", bundle.executable),
                           json_field("installer", bundle.installer),
                           json_field("archive", bundle.archive),
                           json_field("sha256", bundle.sha256), json_field("url", bundle.url)});
}

JsonReadStatus read_json(const JsonIn& in, OfflineAppBundle& app) {
  return read_json_record(in, "struct OfflineAppBundle",
                          {json_field("version", app.version), json_field("arm64", app.arm64),
                           json_field("x64", app.x64)});
}

JsonReadStatus read_json(const JsonIn& in, OfflineBundleManifest& manifest) {
  return read_json_record(
      in, "struct OfflineBundleManifest",
      {json_field("codex", manifest.codex), json_field("openclaw", manifest.openclaw),
       json_field("claude_code", manifest.claude_code),
       json_field("hermes_agent", manifest.hermes_agent), json_field("dravik", manifest.dravik)});
}

const std::optional<std::string>& OfflineArchBundle::local_file_name() const {
  // With no file name set, this returns the empty `archive` member. The reference points into this
  // bundle and lives only as long as it does.
  if (executable) return executable;
  if (installer) return installer;
  return archive;
}

const std::optional<OfflineAppBundle>* OfflineBundleManifest::app(std::string_view app_id) const {
  // Ids compare exactly, so "Codex" gives nullptr.
  if (app_id == "codex") return &codex;
  if (app_id == "openclaw") return &openclaw;
  if (app_id == "claude_code") return &claude_code;
  if (app_id == "hermes_agent") return &hermes_agent;
  if (app_id == "dravik") return &dravik;
  return nullptr;
}

Result<OfflineBundleManifest> read_offline_bundle_manifest(std::string_view text) {
  return read_strict_json<OfflineBundleManifest>(text);
}

namespace {

// `path` is one buffer grown and cut back on the way down, so walking a large
// file costs no string per member.
std::optional<std::string> check_urls_at(const StrictJsonValue& value, std::string& path) {
  // The length on entry is saved so that each child's suffix is cut off before the next sibling.
  // Example: "$" with key "codex", then "x64", then "url" gives "$.codex.x64.url".
  const size_t path_size = path.size();
  if (value.is_object()) {
    StrictJsonMembers members(value);
    while (const StrictJsonMember* member = members.next()) {
      // Keys go into the path verbatim: the path is only ever read by people.
      path.append(".").append(member->key);
      // A refusal returns at once without cutting the buffer back; the buffer is local to
      // check_manifest_urls and is not read again.
      if (auto refusal = check_urls_at(member->value, path)) return refusal;
      path.resize(path_size);
    }
  } else if (value.is_array()) {
    StrictJsonItems items(value);
    for (size_t i = 0; const StrictJsonValue* item = items.next(); ++i) {
      // An array item adds its position, so the third item under "$.list" is "$.list[2]".
      path.append("[").append(std::to_string(i)).append("]");
      if (auto refusal = check_urls_at(*item, path)) return refusal;
      path.resize(path_size);
    }
  } else if (value.is_string()) {
    const std::string text = value.string();
    // Only strings with one of these exact prefixes are checked; every other string passes
    // unexamined.
    if (text.starts_with("http://") || text.starts_with("https://")) {
      Status allowed = require_controlled_mirror_url(text);
      if (!allowed) return allowed.error() + " in bundle-manifest.json at " + path;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_manifest_urls(const StrictJsonValue& value, std::string_view path) {
  // A copy the walk can grow and shrink in place.
  std::string buffer(path);
  return check_urls_at(value, buffer);
}

}  // namespace tovimera
