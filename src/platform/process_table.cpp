#include "platform/process_table.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "common/io_error.h"
#include "common/regular_file.h"

namespace tovimera {
namespace {

const std::filesystem::path kProc = "/proc";

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> executable_path(const std::filesystem::path& process) {
  char target[4096];
  const ssize_t length = ::readlink((process / "exe").c_str(), target, sizeof target);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
  std::string_view path(target, static_cast<size_t>(length));
  // A replaced or removed executable still runs under its old name.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return std::string(path);
}

std::optional<std::string> first_argument_name(const std::filesystem::path& process) {
  const Result<std::string> cmdline = read_regular_file(process / "cmdline", kDocumentSizeCap);
  if (!cmdline || cmdline->empty()) return std::nullopt;
  std::string name = base_name(cmdline->substr(0, cmdline->find('\0')));
  if (name.empty()) return std::nullopt;
  return name;
}

// The process id a /proc entry is named after, if it is one.
std::optional<pid_t> process_id(const std::string& name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// Whether /proc/<pid>/stat names a process of `group` that has not ended.
// The state and the group follow the name, which ends with the last ')'.
bool live_member_of(pid_t pid, pid_t group) {
  const Result<std::string> stat =
      read_regular_file(kProc / std::to_string(pid) / "stat", kDocumentSizeCap);
  if (!stat) return false;
  const size_t name_end = stat->rfind(')');
  // After the name: " <state> <parent> <group> ...".
  if (name_end == std::string::npos || stat->size() < name_end + 4) return false;
  const char state = (*stat)[name_end + 2];
  const size_t group_start = stat->find(' ', name_end + 4);
  if (group_start == std::string::npos) return false;
  const char* first = stat->data() + group_start + 1;
  pid_t member_group = 0;
  const auto [end, error] = std::from_chars(first, stat->data() + stat->size(), member_group);
  if (error != std::errc()) return false;
  return member_group == group && state != 'Z' && state != 'X';
}

}  // namespace

Result<std::vector<pid_t>> process_ids() {
  std::error_code error;
  std::filesystem::directory_iterator entries(kProc, error);
  if (error) return Error{io_error_text(error)};
  // Stepped with an error code: the listing must never throw, and a step that
  // fails ends it with what was found so far.
  std::vector<pid_t> pids;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (std::optional<pid_t> pid = process_id(entries->path().filename().string())) {
      pids.push_back(*pid);
    }
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

std::optional<ProcessEntry> read_process_entry(pid_t pid) {
  const std::filesystem::path process = kProc / std::to_string(pid);
  ProcessEntry entry{.pid = pid, .name = {}, .executable = executable_path(process)};
  if (entry.executable) entry.name = base_name(*entry.executable);
  if (entry.name.empty()) {
    std::optional<std::string> name = first_argument_name(process);
    if (!name) return std::nullopt;
    entry.name = std::move(*name);
  }
  return entry;
}

Result<bool> process_group_has_live_member(pid_t group) {
  // The listing runs in ascending order, and a process forked meanwhile
  // mostly gets a higher id: a member that forks and ends during the scan
  // leaves its child to be found further on.
  Result<std::vector<pid_t>> pids = process_ids();
  if (!pids) return std::move(pids).take_error();
  return std::any_of(pids->begin(), pids->end(),
                     [group](pid_t pid) { return live_member_of(pid, group); });
}

}  // namespace tovimera
