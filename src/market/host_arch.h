// The processor architecture that picks a bundle for this PC.
#ifndef TOVIMERA_MARKET_HOST_ARCH_H_
#define TOVIMERA_MARKET_HOST_ARCH_H_

#include <string_view>

namespace tovimera {

// "arm64" when PROCESSOR_ARCHITEW6432, else PROCESSOR_ARCHITECTURE, holds
// exactly "ARM64" (untrimmed, upper case); "x64" otherwise.
std::string_view host_arch();

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_HOST_ARCH_H_
