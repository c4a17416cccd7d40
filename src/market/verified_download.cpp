#include "market/verified_download.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "common/io_error.h"
#include "market/app_file_lock.h"
#include "market/bundle_digest.h"
#include "market/bundle_download_path.h"
#include "market/bundle_prepare.h"
#include "market/mirror_url.h"

namespace tovimera {
namespace {

// Each download has a temporary name of its own that no later call would
// reuse, so it is removed whatever happens unless it became the target.
class TemporaryDownload {
 public:
  explicit TemporaryDownload(std::filesystem::path path) : path_(std::move(path)) {}
  ~TemporaryDownload() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  TemporaryDownload(const TemporaryDownload&) = delete;
  TemporaryDownload& operator=(const TemporaryDownload&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // One rename, so the target is the old file or the verified one, never a
  // part of either.
  Status move_to(const std::filesystem::path& target) {
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
      return Error{ErrorCode::kIo, os_error_text(errno)};
    }
    path_.clear();
    return ok_status();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

bool holds_verified_download(const std::filesystem::path& path, std::string_view expected_sha256) {
  const Result<std::string> actual = bundle_file_sha256_hex(path);
  return actual.ok() && sha256_text_matches(expected_sha256, *actual);
}

Result<BundleDownload> checked_bundle_download(const ManagedBundleSpec& spec) {
  const std::string& url = *spec.download_url;
  // Taken apart as the downloader will take it: the URL rule, and no URL that
  // could not be sent as it is. Refused here, before a file at its download
  // path could stand in for a request.
  if (Result<MirrorUrl> sendable = parse_mirror_url(url); !sendable) {
    return std::move(sendable).take_error();
  }
  if (!spec.expected_sha256) {
    return Error{ErrorCode::kInvalidInput,
                 spec.display_name + " sha256 is required when download url is set"};
  }
  const std::string& expected = *spec.expected_sha256;
  if (Status valid = check_bundle_sha256_text(expected, spec.display_name); !valid) {
    return std::move(valid).take_error();
  }
  Result<InstallFile> target = bundle_download_path(spec, url);
  if (!target) return std::move(target).take_error();
  return BundleDownload{url, expected, std::move(*target)};
}

Status download_verified_bundle(const ManagedBundleSpec& spec, const BundleDownload& download,
                                const MirrorProgress& progress,
                                const MirrorDownloadSettings& settings) {
  TemporaryDownload temporary(bundle_download_temp_path(download.target.path()));
  if (Status downloaded = mirror_download(download.url, temporary.path(), progress, settings);
      !downloaded) {
    return downloaded;
  }
  Result<std::string> actual = bundle_file_sha256_hex(temporary.path());
  if (!actual) return std::move(actual).take_error();
  if (!sha256_text_matches(download.expected_sha256, *actual)) {
    return Error{ErrorCode::kRefused, spec.display_name + " download sha256 mismatch: expected " +
                                          download.expected_sha256 + ", got " + *actual};
  }
  const std::unique_lock<std::mutex> files_lock = lock_app_files(spec.app_id);
  return temporary.move_to(download.target.path());
}

Result<std::optional<ManagedAppBundleStatus>> mirror_download_for_spec(
    const ManagedBundleSpec& spec, const MirrorDownloadSettings& settings) {
  if (!spec.download_url) return std::optional<ManagedAppBundleStatus>();
  Result<BundleDownload> download = checked_bundle_download(spec);
  if (!download) return std::move(download).take_error();
  if (!holds_verified_download(download->target.path(), download->expected_sha256)) {
    if (Status downloaded = download_verified_bundle(spec, *download, {}, settings); !downloaded) {
      return std::move(downloaded).take_error();
    }
  }
  Result<ManagedAppBundleStatus> status = prepare_bundle_from_path(spec, download->target.path());
  if (!status) return std::move(status).take_error();
  status->message = "downloaded verified " + spec.display_name + " bundle from controlled mirror";
  status->source_path = download->url;
  return std::optional<ManagedAppBundleStatus>(std::move(*status));
}

}  // namespace tovimera
