// Zip archives made by the tests themselves, entry by entry, so that hostile
// names ("../x", absolute paths, links that point out) can be written as a
// hostile archive would hold them.
#ifndef TOVIMERA_TESTS_PLATFORM_ZIP_FIXTURE_H_
#define TOVIMERA_TESTS_PLATFORM_ZIP_FIXTURE_H_

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tovimera::testing {

struct ZipEntry {
  enum Kind { kFile, kFolder, kLink };
  std::string name;
  // The file's bytes, or the link's target.
  std::string content = {};
  Kind kind = kFile;
  int mode = 0644;
};

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  std::filesystem::create_directories(path.parent_path());
  archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK)
      << archive_error_string(writer);
  for (const ZipEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    if (item.kind == ZipEntry::kFolder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (item.kind == ZipEntry::kLink) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_set_symlink(entry, item.content.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, item.mode);
      archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
    }
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
    if (item.kind == ZipEntry::kFile && !item.content.empty()) {
      archive_write_data(writer, item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_ZIP_FIXTURE_H_
