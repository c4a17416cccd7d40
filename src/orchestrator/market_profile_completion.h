// The orchestrator's last step on a managed market profile: the writer left
// its install hint in the command fields; what the app's bundle status says
// about its launch command replaces it before the page sees the record.
#ifndef TOVIMERA_ORCHESTRATOR_MARKET_PROFILE_COMPLETION_H_
#define TOVIMERA_ORCHESTRATOR_MARKET_PROFILE_COMPLETION_H_

#include "market/bundle_status.h"
#include "profiles/market_profile_records.h"

namespace tovimera {

// Replaces the writer's command fields with what the bundle status tells:
// a known command with its readiness and hint, or the bundle's message when
// there is no command and the message says something.
MarketProfileApplyResult complete_with_bundle_status(MarketProfileApplyResult record,
                                                     const ManagedAppBundleStatus& bundle);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_MARKET_PROFILE_COMPLETION_H_
