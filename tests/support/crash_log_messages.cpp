/*
 * Reads the startup crash log whole and returns each newline-terminated line with everything up to
 * and including its first "] " cut off; a last line without a newline is dropped.
 */
#include "support/crash_log_messages.h"

#include <filesystem>

#include "startup/crash_log.h"
#include "support/sandbox.h"

namespace tovimera::testing {

std::vector<std::string> logged_messages() {
  const std::filesystem::path log = startup_crash_log_path();
  std::vector<std::string> messages;
  if (!std::filesystem::exists(log)) return messages;
  const std::string text = read_file(log);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    messages.push_back(line.substr(line.find("] ") + 2));
  }
  return messages;
}

}  // namespace tovimera::testing
