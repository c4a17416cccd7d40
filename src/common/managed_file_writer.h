// Every file the system writes into a tool's configuration is replaced in one
// move: the text goes to a temporary sibling, which then takes the target's
// place, so a reader sees the old text or the whole new text, never a part.
#ifndef TOVIMERA_COMMON_MANAGED_FILE_WRITER_H_
#define TOVIMERA_COMMON_MANAGED_FILE_WRITER_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tovimera {

// For files that hold a token, key or password.
inline constexpr mode_t kSecretFileMode = 0600;
inline constexpr mode_t kPlainFileMode = 0644;

// What a symbolic link at the written path means. A user's configuration
// file may rightly be a link (dotfiles kept elsewhere): the text goes to the
// file it names. A file of the system's own (a shim, an alias, a receipt) is
// never written into whatever a link at its place names: the link itself
// gives way to the new file.
enum class LinkAtPath { kWriteThrough, kReplaceLink };

// Writes `text` and one line feed to `path`, creating missing folders. A
// link at `path` is followed and stays a link, the file it names getting the
// text; with kReplaceLink the link itself is replaced. A new file gets
// `mode`; a replaced one keeps its own mode, without group and other bits
// when `mode` is kSecretFileMode. An existing file that
// the user cannot write (no owner write bit, whoever runs the system) is
// refused and left as it is. Errors: "<path>
// has no parent directory"; "failed to write <path>: " and the io_error_text
// (write_failure) when what stands at `path` is no file to replace: a FIFO,
// device or socket, also through a link ("Invalid argument (os error 22)"),
// or a loop of links; else the failed step's io_error_text alone
// ("Permission denied (os error 13)" for a read-only file).
Status write_text_atomically(const std::filesystem::path& path, std::string_view text,
                             mode_t mode = kPlainFileMode,
                             LinkAtPath link = LinkAtPath::kWriteThrough);

// "failed to write <path>: " and the error's text, with the error's kind:
// how a write names the file it refused. An error that already begins so
// for `path` is returned as it is, so a caller that names every failure of
// its write never names the file twice.
Error write_failure(const std::filesystem::path& path, Error error);

// write_text_atomically for files that are written again and again with the
// same text: when the write would leave the file exactly as it stands (a
// regular file of the user's own with one name, the owner's write bit, a mode
// the write keeps, and already the text and its line feed), the file is only
// read, neither written nor flushed nor moved. Otherwise the write, with its
// errors.
Status write_text_if_changed(const std::filesystem::path& path, std::string_view text,
                             mode_t mode = kPlainFileMode,
                             LinkAtPath link = LinkAtPath::kWriteThrough);

// The value as two-space indented JSON in insertion order, non-ASCII kept
// raw, kept numbers (common/json_writer.h) as their text.
Result<std::string> json_pretty_text(const nlohmann::ordered_json& value);

// json_pretty_text through write_text_atomically: the file ends "}\n".
Status write_json_pretty_atomically(const std::filesystem::path& path,
                                    const nlohmann::ordered_json& value,
                                    mode_t mode = kPlainFileMode,
                                    LinkAtPath link = LinkAtPath::kWriteThrough);

// The whole file as UTF-8 text, unchanged; absent when it does not exist.
// Only a regular file of at most 16 MiB is read, without blocking on its
// open. Errors: "failed to read <path>: <io error text>", for example
// "Invalid argument (os error 22)" for a FIFO or device.
Result<std::optional<std::string>> read_optional_text(const std::filesystem::path& path);

// The file `path` names once every symbolic link on it is followed (the
// path itself when it is no link or names nothing yet). Error: the io error
// text alone, "Too many levels of symbolic links (os error 40)" for a loop.
Result<std::filesystem::path> linked_file(const std::filesystem::path& path);

// "<pid>-<thread>-<counter>": different for every call in the process, so
// two writes never share a temporary name.
std::string unique_write_token();

// The temporary sibling for one write: the target's extension replaced by
// "tmp-<pid>-<thread>-<counter>", unique for every write of the process.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);

// Creates `path`, which must not exist yet, holding exactly `bytes`, flushed
// to disk; a partly written file is removed. Error: the io error text alone.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Moves a finished temporary file onto `target` in one rename. Every write
// has its own temporary name, so a failed one would never be reused: it is
// removed rather than left to pile up beside the target. Error: the io error
// text alone.
Status move_into_place(const std::filesystem::path& temporary,
                       const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_MANAGED_FILE_WRITER_H_
