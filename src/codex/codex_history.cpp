#include "codex/codex_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "codex/codex_history_internal.h"
#include "codex/codex_homes.h"
#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/strict_json.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfigUnreadable = "config.toml unreadable: ";

// Calls `line` for each line: split at line feeds, a carriage return before
// the feed dropped, no empty line after a final feed.
template <typename LineFn>
void for_each_line(std::string_view text, LineFn line) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view current = text.substr(0, end);
    if (end != std::string_view::npos && current.ends_with('\r')) current.remove_suffix(1);
    line(current);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::string_view strip_char(std::string_view text, char c) {
  while (text.starts_with(c)) text.remove_prefix(1);
  while (text.ends_with(c)) text.remove_suffix(1);
  return text;
}

// The length a UTF-8 sequence announces by its first byte (1 for anything
// that cannot start one: the validator rejects it then).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Checks UTF-8 block by block, carrying a character cut at a block's end
// over to the next block.
class Utf8StreamCheck {
 public:
  bool feed(std::string_view block) {
    if (!pending_.empty()) {
      const size_t need = sequence_length(pending_[0]) - pending_.size();
      const size_t take = std::min(need, block.size());
      pending_.append(block.substr(0, take));
      block.remove_prefix(take);
      if (take < need) return true;
      if (!is_valid_utf8(pending_)) return false;
      pending_.clear();
    }
    const size_t complete = complete_prefix(block);
    if (!is_valid_utf8(block.substr(0, complete))) return false;
    pending_.assign(block.substr(complete));
    return true;
  }
  bool finish() const { return pending_.empty(); }

 private:
  // Where the last character of the block starts when it is cut short.
  static size_t complete_prefix(std::string_view block) {
    for (size_t back = 1; back <= 3 && back <= block.size(); ++back) {
      const auto byte = static_cast<unsigned char>(block[block.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      return sequence_length(byte) > back ? block.size() - back : block.size();
    }
    return block.size();
  }

  std::string pending_;
};

// Reads an open file to its end, checking UTF-8 as it streams, and keeps
// only the text up to and including the first line feed. Errors: the I/O
// error text.
Result<std::string> read_first_line_checked(const UniqueFd& fd) {
  std::string kept;
  bool line_complete = false;
  Utf8StreamCheck check;
  char block[64 * 1024];
  Status read = read_each_block(fd.get(), block, [&](std::string_view data) -> Status {
    if (!check.feed(data)) return Error{kInvalidUtf8Text};
    if (!line_complete) {
      const size_t feed = data.find('\n');
      line_complete = feed != std::string_view::npos;
      kept.append(data.substr(0, line_complete ? feed + 1 : data.size()));
    }
    return ok_status();
  });
  if (!read) return std::move(read).take_error();
  if (!check.finish()) return Error{kInvalidUtf8Text};
  return kept;
}

// A whole regular file of at most `max_bytes` as UTF-8 text: a FIFO or
// device in its place is an error, never a wait or an endless read. A
// missing file is kNotFound.
Result<std::string> read_whole_text(const fs::path& path, uint64_t max_bytes) {
  Result<std::string> text = read_regular_file(path, max_bytes);
  if (text && !is_valid_utf8(*text)) return Error{ErrorCode::kIo, kInvalidUtf8Text};
  return text;
}

bool has_session_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "jsonl";
}

// The provider a session file was recorded with: model_provider of the
// payload of a first line whose type is session_meta; else "".
std::string session_provider(const Json& first_line) {
  if (!first_line.is_object()) return "";
  const auto type = first_line.find("type");
  if (type == first_line.end() || *type != "session_meta") return "";
  const auto payload = first_line.find("payload");
  if (payload == first_line.end() || !payload->is_object()) return "";
  const auto provider = payload->find("model_provider");
  if (provider == payload->end() || !provider->is_string()) return "";
  return provider->get<std::string>();
}

// session_provider of a checked line, read from its view. A repeated key
// counts with its last value, as nlohmann keeps it.
std::string session_provider(const StrictJsonValue& first_line) {
  if (!first_line.is_object()) return "";
  std::optional<StrictJsonValue> type;
  std::optional<StrictJsonValue> payload;
  StrictJsonMembers members(first_line);
  while (const StrictJsonMember* member = members.next()) {
    if (member->key == "type") type = member->value;
    if (member->key == "payload") payload = member->value;
  }
  if (!type || !type->is_string() || type->string() != "session_meta") return "";
  if (!payload || !payload->is_object()) return "";
  std::optional<StrictJsonValue> provider;
  StrictJsonMembers payload_members(*payload);
  while (const StrictJsonMember* member = payload_members.next()) {
    if (member->key == "model_provider") provider = member->value;
  }
  if (!provider || !provider->is_string()) return "";
  return provider->string();
}


void scan_session_file(int folder_fd, const char* name, const fs::path& path,
                       SessionScanTally& tally) {
  ++tally.files;
  const UniqueFd fd(::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const int open_error = fd ? 0 : errno;
  struct stat info {};
  const int stat_result = fd ? ::fstat(fd.get(), &info) : ::fstatat(folder_fd, name, &info, 0);
  if (stat_result == 0) {
    tally.bytes += static_cast<std::uint64_t>(info.st_size);
  } else {
    tally.errors.push_back("metadata failed " + path_text(path) + ": " + os_error_text(errno));
  }
  const auto read_failed = [&](const std::string& reason) {
    tally.errors.push_back("session read failed " + path_text(path) + ": " + reason);
  };
  if (!fd) return read_failed(os_error_text(open_error));
  // Only regular files are read: a FIFO would give nothing and a device
  // such as /dev/zero would never end.
  if (stat_result == 0 && !S_ISREG(info.st_mode)) {
    return read_failed(os_error_text(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  }
  Result<std::string> head = read_first_line_checked(fd);
  if (!head) return read_failed(head.error());

  std::string provider;
  if (!head->empty()) {
    std::string_view line = *head;
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r') && head->ends_with('\n')) line.remove_suffix(1);
    Result<std::string> recorded = session_line_provider(line);
    if (!recorded) return read_failed(recorded.error());
    provider = std::move(*recorded);
  }
  if (!provider.empty()) tally.seen_providers.insert(provider);
  ++tally.provider_counts[provider];
}

// The folders being scanned, from the top one down: a folder met again
// among them is a link back up and is not entered.
using FolderIdentity = std::pair<dev_t, ino_t>;

void scan_folder(UniqueFd folder_fd, const fs::path& folder, SessionScanTally& tally,
                 std::vector<FolderIdentity>& active) {
  struct stat info {};
  if (::fstat(folder_fd.get(), &info) != 0) return;
  const FolderIdentity identity{info.st_dev, info.st_ino};
  if (std::find(active.begin(), active.end(), identity) != active.end()) return;
  DIR* listing = ::fdopendir(folder_fd.get());
  if (listing == nullptr) return;
  // The listing owns the descriptor from here on.
  folder_fd.release();
  active.push_back(identity);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat target {};
      is_folder = ::fstatat(::dirfd(listing), entry->d_name, &target, 0) == 0 &&
                  S_ISDIR(target.st_mode);
    }
    if (is_folder) {
      UniqueFd child(::openat(::dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (child) scan_folder(std::move(child), folder / name, tally, active);
    } else if (has_session_extension(name)) {
      scan_session_file(::dirfd(listing), entry->d_name, folder / name, tally);
    }
  }
  active.pop_back();
  ::closedir(listing);
}

}  // namespace

// Every line the strict reader accepts, nlohmann accepts alike (the same
// grammar, number range, UTF-8 and depth rules; a fuzz target holds them to
// it), and the strict check builds nothing; so only a refused line is handed
// to nlohmann, for its own description of the fault (or its value, should it
// take what the strict reader refused).
Result<std::string> session_line_provider(std::string_view first_line) {
  if (Result<StrictJsonValue> checked = parse_strict_json(first_line)) {
    return session_provider(*checked);
  }
  Result<Json> parsed = parse_json_text(first_line);
  if (!parsed) return std::move(parsed).take_error();
  return session_provider(*parsed);
}

std::optional<std::string> config_current_provider(std::string_view config_text) {
  std::optional<std::string> provider;
  bool decided = false;
  for_each_line(config_text, [&](std::string_view raw) {
    if (decided) return;
    const std::string_view line = trim_white_space(raw);
    if (!line.starts_with("model_provider")) return;
    const std::string_view rest = trim_white_space(line.substr(14));
    if (!rest.starts_with('=')) return;
    decided = true;
    std::string_view value = trim_white_space(rest.substr(1));
    value = trim_white_space(value.substr(0, value.find('#')));
    if (value.starts_with('"')) {
      Result<Json> quoted = parse_json_text(value);
      if (quoted && quoted->is_string()) provider = quoted->get<std::string>();
      return;
    }
    value = strip_char(value, '\'');
    if (!value.empty()) provider = std::string(value);
  });
  return provider;
}

std::vector<std::string> config_defined_providers(std::string_view config_text) {
  std::set<std::string> names;
  constexpr std::string_view kHeader = "[model_providers.";
  for_each_line(config_text, [&](std::string_view raw) {
    const std::string_view line = trim_white_space(raw);
    if (!line.starts_with(kHeader) || !line.ends_with(']')) return;
    const std::string_view inner =
        trim_white_space(line.substr(kHeader.size(), line.size() - kHeader.size() - 1));
    if (inner.empty()) return;
    names.insert(std::string(strip_char(inner, '"')));
  });
  return {names.begin(), names.end()};
}

std::set<std::string> sorted_unique_providers(const std::vector<std::string>& providers) {
  return {providers.begin(), providers.end()};
}

void scan_session_dir(const fs::path& folder, SessionScanTally& tally) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return;
  std::vector<FolderIdentity> active;
  scan_folder(std::move(fd), folder, tally, active);
}

CodexHistoryStatus scan_codex_home(const fs::path& codex_home) {
  CodexHistoryStatus status;
  status.codex_home = path_text(codex_home);

  const fs::path config_path = codex_home / "config.toml";
  // Both reads may fail; the page needs the reason once.
  bool config_error_kept = false;
  const auto config_unreadable = [&](const std::string& reason) {
    if (config_error_kept) return;
    config_error_kept = true;
    status.errors.push_back(std::string(kConfigUnreadable) + reason);
  };
  // Read twice, once per question: Codex may rewrite the file in between.
  if (Result<std::string> config = read_whole_text(config_path, kDocumentSizeCap)) {
    status.current_provider = config_current_provider(*config);
  } else {
    config_unreadable(config.error());
  }
  if (Result<std::string> config = read_whole_text(config_path, kDocumentSizeCap)) {
    status.defined_providers = config_defined_providers(*config);
  } else {
    config_unreadable(config.error());
  }

  // A Codex home without an index is normal, not an error. The index grows
  // with the history: no cap, only regular files.
  if (Result<std::string> index =
          read_whole_text(codex_home / "session_index.jsonl", UINT64_MAX)) {
    for_each_line(*index, [&](std::string_view line) {
      if (!trim_white_space(line).empty()) ++status.session_index_entries;
    });
  } else if (index.error_code() != ErrorCode::kNotFound) {
    status.errors.push_back("session_index.jsonl unreadable: " + index.error());
  }

  std::set<std::string> seen_providers;
  SessionScanTally active{status.active_session_files, status.total_bytes, status.errors,
                          seen_providers, status.provider_counts};
  scan_session_dir(codex_home / "sessions", active);
  SessionScanTally archived{status.archived_session_files, status.total_bytes, status.errors,
                            seen_providers, status.provider_counts};
  scan_session_dir(codex_home / "archived_sessions", archived);
  status.total_jsonl_files = status.active_session_files + status.archived_session_files;

  const std::set<std::string> defined = sorted_unique_providers(status.defined_providers);
  for (const std::string& provider : seen_providers) {
    if (!defined.contains(provider)) status.missing_history_providers.push_back(provider);
  }
  return status;
}

CodexHistoryStatus scan_codex_history() { return scan_codex_home(resolve_codex_home()); }

}  // namespace tovimera
