#include "common/file_copy.h"

#include "common/io_error.h"
#include "common/managed_file_writer.h"

namespace fs = std::filesystem;

namespace tovimera {

Status copy_file_atomically(const fs::path& source, const fs::path& target) {
  // The copy under a fresh temporary name keeps the source's permissions.
  const fs::path temporary = temporary_sibling(target);
  std::error_code error;
  fs::copy_file(source, temporary, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{io_error_text(error)};
  }
  return move_into_place(temporary, target);
}

}  // namespace tovimera
