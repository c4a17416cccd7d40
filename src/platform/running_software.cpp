#include "platform/running_software.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "common/io_error.h"

namespace tovimera {
namespace {

const std::filesystem::path kProc = "/proc";

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> executable_name(const std::filesystem::path& process) {
  char target[4096];
  const ssize_t length = ::readlink((process / "exe").c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
  std::string_view path(target, static_cast<size_t>(length));
  // A replaced or removed executable still runs under its old name.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  std::string name = base_name(path);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> first_argument_name(const std::filesystem::path& process) {
  std::ifstream cmdline(process / "cmdline", std::ios::binary);
  std::string argv0;
  if (!cmdline || !std::getline(cmdline, argv0, '\0')) return std::nullopt;
  std::string name = base_name(argv0);
  if (name.empty()) return std::nullopt;
  return name;
}

bool is_process_id(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

Result<std::vector<std::string>> running_process_names() {
  std::error_code error;
  std::filesystem::directory_iterator entries(kProc, error);
  if (error) return Error{io_error_text(error)};

  std::vector<std::pair<long, std::string>> processes;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::string pid = entry.path().filename().string();
    if (!is_process_id(pid)) continue;
    // A process may end while it is looked at; it is then simply not listed.
    std::optional<std::string> name = executable_name(entry.path());
    if (!name) name = first_argument_name(entry.path());
    if (name) processes.emplace_back(std::stol(pid), std::move(*name));
  }
  std::sort(processes.begin(), processes.end());

  std::vector<std::string> names;
  names.reserve(processes.size());
  for (auto& [pid, name] : processes) names.push_back(std::move(name));
  return names;
}

Result<std::vector<std::string>> loaded_driver_names() {
  std::ifstream modules(kProc / "modules");
  if (!modules) return Error{os_error_text(errno)};
  std::vector<std::string> names;
  std::string line;
  while (std::getline(modules, line)) {
    const std::string name = line.substr(0, line.find(' '));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace tovimera
