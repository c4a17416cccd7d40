// The account service's reply records, read by the strict reader's typed
// rules: any body gives a record or an error text, never a fault.
#include "account/gateway_records.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tovimera;
  const std::string_view body = fuzz::input_text(data, size);
  if (Result<GatewayResponse> reply = GatewayResponse::from_json(body)) {
    for (const AvailableIdentityRaw& identity : reply->available_identities) {
      (void)identity.to_json().dump();
    }
  }
  (void)WrappedGatewayResponse::from_json(body);
  (void)GenericWrappedResponse::from_json(body);
  (void)SsoIssueWrappedResponse::from_json(body);
  (void)RedeemInvitationResponse::from_json(body);
  return 0;
}
