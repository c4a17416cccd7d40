#include "common/managed_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/json_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tovimera {
namespace {

// Whether the path has a folder part at all: a root or an empty path has not;
// a bare file name has the working folder.
bool has_parent(const std::filesystem::path& path) {
  return !path.empty() && path.has_relative_path();
}

// Linux gives up on a chain of links after this many, as the kernel does.
constexpr int kMaxLinkHops = 40;

// Whether the user may change the file. Root passes every permission check,
// so the mode bits decide: a file whose owner (or, for another owner's file,
// nobody) has a write bit is the user's way of saying "leave it alone".
bool user_may_write(const struct stat& info, const std::filesystem::path& path) {
  if (info.st_uid == ::geteuid()) return (info.st_mode & S_IWUSR) != 0;
  return (info.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

// Whether writing `content` onto `target` (the file the write replaces; a
// link there never counts as the same) would leave it as it stands: the
// write makes a new file with one name, owned by the user, keeping the old
// mode (less the group and other bits for a secret), so only such a file
// with these very bytes is the same afterwards.
bool holds_exactly(const std::filesystem::path& target, std::string_view content, mode_t mode) {
  const Result<UniqueFd> fd = open_own_file(target);
  struct stat info {};
  if (!fd || ::fstat(fd->get(), &info) != 0) return false;
  const mode_t kept = info.st_mode & (mode == kSecretFileMode ? S_IRWXU : 07777);
  if (info.st_uid != ::geteuid() || info.st_nlink != 1 || !user_may_write(info, target) ||
      kept != (info.st_mode & 07777) || static_cast<uint64_t>(info.st_size) != content.size()) {
    return false;
  }
  const Result<std::string> existing = read_to_end(fd->get(), content.size());
  return existing && *existing == content;
}

// The file a write replaces: for a user's file the one a link names (a
// linked dotfile stays a link), for the system's own the path itself.
Result<std::filesystem::path> written_file(const std::filesystem::path& path, LinkAtPath link) {
  if (link == LinkAtPath::kReplaceLink) return path;
  return linked_file(path);
}

}  // namespace

std::string unique_write_token() {
  static std::atomic<unsigned long> counter{0};
  return std::to_string(::getpid()) + "-" + std::to_string(::syscall(SYS_gettid)) + "-" +
         std::to_string(counter.fetch_add(1));
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  std::filesystem::path sibling = target;
  // std::filesystem treats ".env" as a stem without extension, as wanted.
  sibling.replace_extension("tmp-" + unique_write_token());
  return sibling;
}

Result<std::filesystem::path> linked_file(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) return Error{io_error_text(error)};
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return Error{os_error_text(ELOOP)};
}

Status write_text_atomically(const std::filesystem::path& path, std::string_view text,
                             mode_t mode, LinkAtPath link) {
  if (!has_parent(path)) return Error{path_text(path) + " has no parent directory"};
  Result<std::filesystem::path> target = written_file(path, link);
  if (!target) return write_failure(path, std::move(target).take_error());
  const std::filesystem::path parent = target->parent_path();
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return Error{io_error_text(error)};
  }
  // A link left in place here is one that gives way: it counts as no file.
  struct stat info {};
  const bool exists = ::lstat(target->c_str(), &info) == 0 && !S_ISLNK(info.st_mode);
  // A FIFO, device or socket is never replaced: through a link it may be a
  // system file such as /dev/zero.
  if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    return write_failure(path, os_error(EINVAL));
  }
  const bool replacing = exists && S_ISREG(info.st_mode);
  if (replacing && !user_may_write(info, *target)) return Error{os_error_text(EACCES)};

  const std::filesystem::path temporary = temporary_sibling(*target);
  std::string content(text);
  content += '\n';
  if (Status written = write_new_file(temporary, content, mode); !written) return written;
  if (replacing) {
    // The user's file keeps its mode, never widened to ours; one that will
    // hold a secret only loses its group and other bits.
    const mode_t kept = info.st_mode & (mode == kSecretFileMode ? S_IRWXU : 07777);
    if (::chmod(temporary.c_str(), kept) != 0) {
      const int error = errno;
      ::unlink(temporary.c_str());
      return Error{os_error_text(error)};
    }
  }
  return move_into_place(temporary, *target);
}

Error write_failure(const std::filesystem::path& path, Error error) {
  std::string prefix = "failed to write " + path_text(path) + ": ";
  if (error.text.starts_with(prefix)) return error;
  return Error{error.code, std::move(prefix) + error.text};
}

Status write_text_if_changed(const std::filesystem::path& path, std::string_view text,
                             mode_t mode, LinkAtPath link) {
  if (has_parent(path)) {
    const Result<std::filesystem::path> target = written_file(path, link);
    std::string content(text);
    content += '\n';
    if (target && holds_exactly(*target, content, mode)) return ok_status();
  }
  return write_text_atomically(path, text, mode, link);
}

Status write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return Error{os_error_text(errno)};
  Status written = write_all(fd.get(), bytes);
  // On disk before the caller's rename: a crash must never leave the target
  // replaced by an empty or partial file.
  if (written && ::fsync(fd.get()) != 0) written = Error{os_error_text(errno)};
  if (written) written = close_reporting(std::move(fd));
  if (!written) ::unlink(path.c_str());
  return written;
}

Status move_into_place(const std::filesystem::path& temporary,
                       const std::filesystem::path& target) {
  if (::rename(temporary.c_str(), target.c_str()) == 0) return ok_status();
  const int error = errno;
  ::unlink(temporary.c_str());
  return Error{os_error_text(error)};
}

Result<std::string> json_pretty_text(const nlohmann::ordered_json& value) {
  try {
    return json_text(value, 2, nlohmann::ordered_json::error_handler_t::strict);
  } catch (const nlohmann::ordered_json::exception& error) {
    return Error{error.what()};
  }
}

Status write_json_pretty_atomically(const std::filesystem::path& path,
                                    const nlohmann::ordered_json& value, mode_t mode,
                                    LinkAtPath link) {
  Result<std::string> text = json_pretty_text(value);
  if (!text) return std::move(text).take_error();
  return write_text_atomically(path, *text, mode, link);
}

Result<std::optional<std::string>> read_optional_text(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& reason) {
    return Error{"failed to read " + path_text(path) + ": " + reason};
  };
  // Users' files: a FIFO or device in the file's place is refused rather
  // than waited on or read without end.
  Result<std::string> content = read_regular_file(path, kDocumentSizeCap);
  if (!content) {
    if (content.error_code() == ErrorCode::kNotFound) return std::optional<std::string>();
    return failed(content.error());
  }
  if (!is_valid_utf8(*content)) return failed(kInvalidUtf8Text);
  return std::optional<std::string>(std::move(content).value());
}

}  // namespace tovimera
