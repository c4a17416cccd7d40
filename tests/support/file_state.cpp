#include "support/file_state.h"

#include <fstream>
#include <sstream>

#include "support/file_mode.h"

namespace tovimera::testing {

std::string file_state(const std::filesystem::path& path) {
  const std::optional<mode_t> mode = file_mode(path);
  std::ifstream in(path, std::ios::binary);
  if (!mode || !in) return path.string() + ": missing";
  std::ostringstream state;
  state << path.string() << ": " << std::oct << *mode << " " << in.rdbuf();
  return state.str();
}

std::vector<std::string> file_states(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> states;
  for (const std::filesystem::path& path : paths) states.push_back(file_state(path));
  return states;
}

}  // namespace tovimera::testing
