// The proxy-core plan: each start of the managed environment decides which
// proxy-core executable the `proxy-core` service runs and with which command
// line, can install a verified copy from a configured source file (into an
// install folder that the install-folder guard allows, else its refusal), and
// writes the proxy core's policy file. Everything is read afresh from the
// environment on every call.
#ifndef TOVIMERA_ORCHESTRATOR_PROXY_CORE_H_
#define TOVIMERA_ORCHESTRATOR_PROXY_CORE_H_

#include "common/result.h"
#include "orchestrator/proxy_core_records.h"

namespace tovimera {

// Reads the configuration and applies it. On error no policy file is written
// and a policy file written earlier stays as it was.
Result<ProxyCoreApplyResult> load_proxy_core_plan();

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PROXY_CORE_H_
