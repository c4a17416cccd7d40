#include "tools/invoke/loopback_guard.h"

#include <string>

#include "common/dial.h"

namespace tovimera::invoke {

void reach_only_loopback() {
  replace_dialer(
      [](const std::string& host, uint16_t port, std::chrono::milliseconds connect_timeout) {
        // An exact text match, so localhost or ::1 are refused too.
        if (host == "127.0.0.1") return system_dial(host, port, connect_timeout);
        const std::string address = host + ":" + std::to_string(port);
        DialOutcome refused;
        refused.error = {DialStage::kConnect, "invoke reaches only 127.0.0.1; refused " + address,
                         address};
        return refused;
      });
}

}  // namespace tovimera::invoke
