// What the enterprise portal's tests share: a window host that records every
// call and fails on request, sessions holding administrator identities, and a
// remote gateway that asks the fake account service for its tickets.
#ifndef TOVIMERA_TESTS_SUPPORT_PORTAL_FAKES_H_
#define TOVIMERA_TESTS_SUPPORT_PORTAL_FAKES_H_

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "account/account_session.h"
#include "account/portal_window_host.h"
#include "account/remote_account_gateway.h"
#include "fake-account-server/fake_account_service.h"

namespace tovimera::testing {

// Windows are labels in `windows`; a created window joins them, a close
// request leaves them alone (the shell would report the close later).
class FakePortalWindowHost final : public PortalWindowHost {
 public:
  std::set<std::string> windows;
  // Every call in order: "exists <label>", "focus <label>", "data_dir <label>",
  // "create <label> <address> <title> <folder>", "close <label>".
  std::vector<std::string> calls;
  std::optional<std::string> data_dir_error;
  std::optional<std::string> create_error;
  std::optional<std::string> close_error;

  bool window_exists(const std::string& label) override;
  void focus_window(const std::string& label) override;
  Result<std::filesystem::path> webview_data_dir(const std::string& label) override;
  Status create_window(const std::string& label, const std::string& address,
                       const std::string& title, const std::filesystem::path& data_dir) override;
  Status close_window(const std::string& label) override;
};

// The administrator identity of an enterprise, with brand values.
AvailableIdentityRaw enterprise_admin(int64_t id, std::string code, std::string display_name);

// A signed-in session (token "tok-session") holding `identities`.
AccountSession session_with(std::vector<AvailableIdentityRaw> identities);

// The remote gateway at the fake service, without failover.
RemoteAccountGateway gateway_at(const FakeAccountService& service);

// Makes the service answer every ticket request with this address and token.
void set_sso_grant(FakeAccountService& service, const std::string& address,
                   const std::string& token, uint64_t expires_at_unix_ms = 1900000000000);

// How many tickets the service was asked for.
size_t sso_requests(const FakeAccountService& service);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_PORTAL_FAKES_H_
