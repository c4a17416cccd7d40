// What the end-to-end run stands on, all inside the sandbox home and on
// loopback: the account service, whose test account administers one
// enterprise; the controlled mirror, offering a Codex Store package (held
// until the run releases it) and a Claude Code program; and the environment
// that configures the app for both, as a user's would.
#ifndef TOVIMERA_TESTS_E2E_E2E_WORLD_H_
#define TOVIMERA_TESTS_E2E_E2E_WORLD_H_

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/held_mirror.h"
#include "fake-account-server/fake_account_service.h"

namespace tovimera::testing {

// The test account as the user types it, and what the app shows of it.
inline constexpr char kPhone[] = "13800138000";
inline constexpr char kMaskedPhone[] = "138****8000";
inline constexpr char kPassword[] = "e2e-Passw0rd";
inline constexpr char kSmsCode[] = "246810";
inline constexpr char kSessionToken[] = "e2e-session-token-7f3a9c21";
// The enterprise the test account administers.
inline constexpr int kEnterpriseId = 7;
inline constexpr char kEnterpriseCode[] = "FAKECORP";
inline constexpr char kPortalWindowLabel[] = "enterprise-fakecorp";

class EndToEndWorld {
 public:
  // Call once the sandbox stands and the loopback dialer is installed.
  EndToEndWorld();

  FakeAccountService& accounts() { return accounts_; }
  HeldMirror& mirror() { return mirror_; }
  const std::string& codex_url() const { return codex_url_; }
  const std::string& claude_url() const { return claude_url_; }
  // The single sign-on page the account service grants for the enterprise.
  std::string portal_address() const;

 private:
  FakeAccountService accounts_;
  HeldMirror mirror_{std::chrono::seconds(150)};
  std::string codex_url_;
  std::string claude_url_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_E2E_E2E_WORLD_H_
