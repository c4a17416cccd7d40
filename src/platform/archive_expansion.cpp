#include "platform/archive_expansion.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/io_error.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "platform/folder_walk.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// The reader owns the archive file's descriptor: libarchive reads it but
// leaves closing it to the caller.
struct ReaderCloser {
  int file = -1;
  void operator()(archive* reader) const {
    archive_read_free(reader);
    if (file >= 0) ::close(file);
  }
};
struct WriterCloser {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
using ArchiveReader = std::unique_ptr<archive, ReaderCloser>;
using ArchiveWriter = std::unique_ptr<archive, WriterCloser>;

std::string archive_text(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown archive error";
}

// The archive is opened through the regular-file opener: a FIFO or device
// named as the archive is refused at once instead of blocking the open.
Result<ArchiveReader> open_zip(const fs::path& path) {
  const auto failed = [&](const std::string& reason) {
    return Error{ErrorCode::kIo, "failed to read archive " + path_text(path) + ": " + reason};
  };
  Result<UniqueFd> file = open_regular_file(path);
  if (!file) return failed(file.error());
  ArchiveReader reader(archive_read_new());
  if (!reader) return Error{ErrorCode::kIo, "failed to read archive " + path_text(path)};
  reader.get_deleter().file = file->release();
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_fd(reader.get(), reader.get_deleter().file, 64 * 1024) != ARCHIVE_OK) {
    return failed(archive_text(reader.get()));
  }
  return reader;
}

// The components of an entry name. Zip files written on Windows may separate
// with "\", so both separators count.
std::vector<std::string> name_components(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : name) {
    if (c == '/' || c == '\\') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty() && part != ".") parts.push_back(part);
  return parts;
}

bool is_absolute_name(std::string_view name) {
  const bool drive = name.size() >= 2 && name[1] == ':';
  return name.starts_with('/') || name.starts_with('\\') || drive;
}

bool has_parent_reference(std::string_view name) {
  for (const std::string& part : name_components(name)) {
    if (part == "..") return true;
  }
  return false;
}

struct EntryHeader {
  std::string name;
  std::vector<std::string> parts;
  int type = 0;
  bool hard_link = false;
  std::optional<std::string> link_target;
};

bool is_link_at(const std::vector<EntryHeader>& entries, const std::vector<std::string>& parts) {
  for (const EntryHeader& entry : entries) {
    if (entry.link_target && entry.parts == parts) return true;
  }
  return false;
}

// Whether a link's target stays inside the destination, walked from the
// link's folder, as far as its text shows. A ".." taken right after a link
// would climb from the link's target, not from where the name says, so it is
// refused too. Where the link really ends is judged once it is written.
bool link_stays_inside(const std::vector<EntryHeader>& entries, const EntryHeader& link) {
  const std::string& target = *link.link_target;
  if (target.empty() || is_absolute_name(target)) return false;
  std::vector<std::string> reached(link.parts.begin(), link.parts.end() - 1);
  for (const std::string& part : name_components(target)) {
    if (part != "..") {
      reached.push_back(part);
      continue;
    }
    if (reached.empty() || is_link_at(entries, reached)) return false;
    reached.pop_back();
  }
  return true;
}

bool written_through_link(const std::vector<EntryHeader>& entries, const EntryHeader& entry) {
  for (size_t length = 1; length < entry.parts.size(); ++length) {
    const std::vector<std::string> folder(entry.parts.begin(), entry.parts.begin() + length);
    if (is_link_at(entries, folder)) return true;
  }
  return false;
}

Error refused(std::string_view name, std::string_view reason) {
  return Error{ErrorCode::kRefused,
               "archive entry " + lossy_utf8(name) + " is refused: " + std::string(reason)};
}

Error extract_failed(std::string_view name, std::string_view text) {
  return Error{ErrorCode::kIo, "failed to extract " + lossy_utf8(name) + ": " + std::string(text)};
}

constexpr const char* kPointsOutside = "its symbolic link points outside the destination";

Result<std::vector<EntryHeader>> read_headers(const fs::path& path) {
  Result<ArchiveReader> reader = open_zip(path);
  if (!reader) return std::move(reader).take_error();
  std::vector<EntryHeader> entries;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader->get(), &entry)) == ARCHIVE_OK) {
    EntryHeader header;
    const char* name = archive_entry_pathname(entry);
    header.name = name != nullptr ? name : "";
    header.parts = name_components(header.name);
    header.type = archive_entry_filetype(entry);
    header.hard_link = archive_entry_hardlink(entry) != nullptr;
    if (header.type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      header.link_target = target != nullptr ? target : "";
    }
    entries.push_back(std::move(header));
    archive_read_data_skip(reader->get());
  }
  if (status != ARCHIVE_EOF) {
    return Error{ErrorCode::kIo,
                 "failed to read archive " + path_text(path) + ": " + archive_text(reader->get())};
  }
  return entries;
}

// Refuses the archive when one entry could land outside the destination;
// every header is read before anything is written. The headers, when none is
// refused.
Result<std::vector<EntryHeader>> check_entries(const fs::path& path) {
  Result<std::vector<EntryHeader>> entries = read_headers(path);
  if (!entries) return std::move(entries).take_error();
  for (const EntryHeader& entry : *entries) {
    const std::string& name = entry.name;
    if (entry.parts.empty()) return refused(name, "the name is empty");
    if (is_absolute_name(name)) return refused(name, "the name is an absolute path");
    if (has_parent_reference(name)) return refused(name, "the name holds \"..\"");
    if (entry.hard_link) return refused(name, "it is a hard link");
    if (entry.type != AE_IFREG && entry.type != AE_IFDIR && entry.type != AE_IFLNK) {
      return refused(name, "it is not a file, a folder or a symbolic link");
    }
    if (written_through_link(*entries, entry)) {
      return refused(name, "it would be written through a symbolic link");
    }
    if (entry.link_target && !link_stays_inside(*entries, entry)) return refused(name, kPointsOutside);
  }
  return entries;
}

// Takes the link of `entry` away again. Only a link at the entry's place
// goes: that is what the archive wrote there (an archive may name one link
// twice, so it may be gone already).
Status remove_link(int root, const EntryHeader& entry) {
  const std::span<const std::string> parts(entry.parts);
  Result<UniqueFd> folder = open_folder_below(root, parts.first(parts.size() - 1));
  if (!folder) return std::move(folder).take_error();
  struct stat info {};
  if (::fstatat(folder->get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? ok_status() : Status(os_error(errno));
  }
  if (S_ISLNK(info.st_mode) && ::unlinkat(folder->get(), parts.back().c_str(), 0) != 0) {
    return os_error(errno);
  }
  return ok_status();
}

// Judges every link of the archive where it finally leads once all of it is
// laid out: a link may climb through another link of the archive, or through
// one the destination already held, which its target's text does not show.
// All are judged before any is removed; then each link that does not end
// inside goes, so the refused archive leaves no way out of the destination,
// and the first one is named.
Status judge_written_links(const fs::path& root, const std::vector<EntryHeader>& entries) {
  UniqueFd folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return os_error(errno);
  std::vector<std::pair<const EntryHeader*, std::string>> refusals;
  for (const EntryHeader& entry : entries) {
    if (!entry.link_target) continue;
    Result<LinkEnd> end = where_entry_leads(folder.get(), entry.parts);
    if (!end) return extract_failed(entry.name, end.error());
    if (*end == LinkEnd::kOutside) refusals.emplace_back(&entry, kPointsOutside);
    if (*end == LinkEnd::kLoop) refusals.emplace_back(&entry, "its symbolic links lead round in a loop");
  }
  for (const auto& [entry, reason] : refusals) {
    Status removed = remove_link(folder.get(), *entry);
    if (!removed) return refused(entry->name, reason + ", and removing it failed: " + removed.error());
  }
  if (!refusals.empty()) return refused(refusals.front().first->name, refusals.front().second);
  return ok_status();
}

Status copy_data(archive* reader, archive* writer) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  int status;
  while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
      return Error{ErrorCode::kIo, archive_text(writer)};
    }
  }
  if (status != ARCHIVE_EOF) return Error{ErrorCode::kIo, archive_text(reader)};
  return ok_status();
}

}  // namespace

Status expand_archive_securely(const fs::path& archive_path, const fs::path& destination) {
  Result<std::vector<EntryHeader>> entries = check_entries(archive_path);
  if (!entries) return std::move(entries).take_error();

  std::error_code error;
  fs::create_directories(destination, error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  // Entries are written under the destination's real path: the symlink check
  // below then meets no link among the destination's own parents.
  const fs::path root = fs::canonical(destination, error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};

  Result<ArchiveReader> reader = open_zip(archive_path);
  if (!reader) return std::move(reader).take_error();
  ArchiveWriter writer(archive_write_disk_new());
  // The entry names were checked to be relative above; the written names are
  // absolute (root + name), so the no-absolute-path flag cannot apply here.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_TIME);
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader->get(), &entry)) == ARCHIVE_OK) {
    const std::string name = archive_entry_pathname(entry);
    fs::path target = root;
    for (const std::string& part : name_components(name)) target /= part;
    archive_entry_set_pathname(entry, target.c_str());
    Status written = archive_write_header(writer.get(), entry) == ARCHIVE_OK
                         ? copy_data(reader->get(), writer.get())
                         : Status(Error{ErrorCode::kIo, archive_text(writer.get())});
    if (written && archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      written = Error{ErrorCode::kIo, archive_text(writer.get())};
    }
    if (!written) return extract_failed(name, written.error());
  }
  if (status != ARCHIVE_EOF) {
    return Error{ErrorCode::kIo, "failed to read archive " + path_text(archive_path) + ": " +
                                     archive_text(reader->get())};
  }
  // Before the writer is closed: the folder modes it sets last (a folder
  // the archive makes read-only) do not yet stand in the way of a removal.
  Status links = judge_written_links(root, *entries);
  if (!links) return links;
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return Error{ErrorCode::kIo, archive_text(writer.get())};
  }
  return ok_status();
}

}  // namespace tovimera
