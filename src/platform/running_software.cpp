#include "platform/running_software.h"


#include <filesystem>
#include <optional>
#include <sstream>

#include "common/regular_file.h"
#include "common/text.h"
#include "platform/process_table.h"

namespace tovimera {
namespace {

const std::filesystem::path kProc = "/proc";

}  // namespace

// Names from /proc are raw bytes; like the Windows tools' output they are read
// as UTF-8 with invalid bytes replaced, so that every JSON written of them is
// valid.
Result<std::vector<std::string>> running_process_names() {
  Result<std::vector<pid_t>> pids = process_ids();
  if (!pids) return std::move(pids).take_error();
  std::vector<std::string> names;
  names.reserve(pids->size());
  for (const pid_t pid : *pids) {
    // A process may end while it is looked at; it is then simply not listed.
    if (std::optional<ProcessEntry> process = read_process_entry(pid)) {
      names.push_back(lossy_utf8(process->name));
    }
  }
  return names;
}

Result<std::vector<std::string>> loaded_driver_names() {
  Result<std::string> text = read_regular_file(kProc / "modules", kDocumentSizeCap);
  if (!text) return std::move(text).take_error();
  std::istringstream modules(*text);
  std::vector<std::string> names;
  std::string line;
  while (std::getline(modules, line)) {
    const std::string name = lossy_utf8(std::string_view(line).substr(0, line.find(' ')));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace tovimera
