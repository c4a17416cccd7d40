// A file that not even its owner can remove while the test holds it: the
// filesystem's immutable attribute, the one way a test running as root can
// meet an entry that a removal cannot take.
#ifndef TOVIMERA_TESTS_SUPPORT_IMMUTABLE_FILE_H_
#define TOVIMERA_TESTS_SUPPORT_IMMUTABLE_FILE_H_

#include <filesystem>
#include <optional>
#include <string_view>

namespace tovimera::testing {

class ImmutableFile {
 public:
  // Writes `path` and makes it immutable; nothing when this machine will not
  // (no privilege for it, or a filesystem without the attribute).
  static std::optional<ImmutableFile> make(const std::filesystem::path& path,
                                           std::string_view content);

  ImmutableFile(ImmutableFile&& other) noexcept;
  ImmutableFile& operator=(ImmutableFile&&) = delete;
  // Clears the attribute, so that the sandbox can be cleaned up.
  ~ImmutableFile();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ImmutableFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_IMMUTABLE_FILE_H_
