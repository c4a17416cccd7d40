// The four managed services the orchestrator carries, in the fixed order in
// which `start` launches them and the status lists them (`stop` goes through
// them in reverse). Each one's command can be replaced through its own
// variable, read anew at every use.
#ifndef TOVIMERA_ORCHESTRATOR_MANAGED_SERVICE_SPEC_H_
#define TOVIMERA_ORCHESTRATOR_MANAGED_SERVICE_SPEC_H_

#include <string>
#include <vector>

namespace tovimera {

struct ManagedServiceSpec {
  // Also the key of the running child and the name in the status.
  std::string name;
  // The variable that overrides the command.
  std::string command_env;
  // Program first; used when the variable gives nothing.
  std::vector<std::string> default_command;

  // The variable's value split at runs of Unicode white space (no quoting)
  // when it is set, valid text and not blank; else the default. Never empty.
  std::vector<std::string> command() const;
};

// proxy-core, switch-core, codex-bundle, openclaw-bundle, each with the
// keep-alive placeholder as its default.
std::vector<ManagedServiceSpec> managed_service_specs();

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_MANAGED_SERVICE_SPEC_H_
