/*
 * Builds a zip archive in memory with libarchive. The output callback appends each written block
 * to a std::string, header_of turns each ZipEntry into an archive_entry, and zip_archive_bytes
 * writes headers and data in the vector's order. The writer and each entry are held by unique_ptr
 * with a custom deleter, so every early return frees them. Any libarchive failure ends the whole
 * call with an Error naming the entry, or "(archive start)" or "(archive end)".
 */
#include "demo-mirror/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>

namespace tovimera {
namespace {

// 2026-01-01 00:00:00 UTC: any fixed time keeps the bytes reproducible.
constexpr time_t kEntryTime = 1767225600;

struct ArchiveWriterFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct ArchiveEntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// `bytes` is the std::string pointer given to archive_write_open. Returning the full length tells
// libarchive the whole block was taken.
la_ssize_t append_to_string(archive*, void* bytes, const void* buffer, size_t length) {
  static_cast<std::string*>(bytes)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// Folders always get 0755 and links 0777, whatever item.mode says. Only files use mode and get a
// size, and a link's target comes from content.
std::unique_ptr<archive_entry, ArchiveEntryFree> header_of(const ZipEntry& item) {
  std::unique_ptr<archive_entry, ArchiveEntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), item.name.c_str());
  archive_entry_set_mtime(entry.get(), kEntryTime, 0);
  switch (item.kind) {
    case ZipEntry::kFolder:
      archive_entry_set_filetype(entry.get(), AE_IFDIR);
      archive_entry_set_perm(entry.get(), 0755);
      break;
    case ZipEntry::kLink:
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_perm(entry.get(), 0777);
      archive_entry_set_symlink(entry.get(), item.content.c_str());
      break;
    case ZipEntry::kFile:
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_perm(entry.get(), static_cast<mode_t>(item.mode));
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
      break;
  }
  return entry;
}

}  // namespace

Result<std::string> zip_archive_bytes(const std::vector<ZipEntry>& entries) {
  std::string bytes;
  std::unique_ptr<archive, ArchiveWriterFree> writer(archive_write_new());
  // Reads libarchive's message at the moment of failure; a null message becomes a fixed text.
  const auto failure = [&](const std::string& name) {
    const char* words = archive_error_string(writer.get());
    return Error{ErrorCode::kIo, "cannot write zip entry " + name + ": " +
                                     (words ? words : "unknown libarchive error")};
  };
  if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
      archive_write_open(writer.get(), &bytes, nullptr, append_to_string, nullptr) != ARCHIVE_OK) {
    return failure("(archive start)");
  }
  for (const ZipEntry& item : entries) {
    std::unique_ptr<archive_entry, ArchiveEntryFree> entry = header_of(item);
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) return failure(item.name);
    // Folders and links carry no data, and an empty file needs nothing after its header. A write
    // that returns fewer bytes than the content holds counts as a failure.
    if (item.kind == ZipEntry::kFile && !item.content.empty() &&
        archive_write_data(writer.get(), item.content.data(), item.content.size()) !=
            static_cast<la_ssize_t>(item.content.size())) {
      return failure(item.name);
    }
  }
  // Closing writes the end of the archive, so `bytes` holds a complete zip only after this
  // succeeds.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) return failure("(archive end)");
  return bytes;
}

}  // namespace tovimera
