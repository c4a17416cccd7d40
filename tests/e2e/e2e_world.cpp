#include "e2e/e2e_world.h"

#include <random>

#include "build_settings.h"
#include "common/json_record.h"
#include "common/unix_time.h"
#include "market/configured_apps.h"
#include "platform/appx_fixture.h"
#include "support/loopback_dialer.h"
#include "support/sandbox.h"

namespace tovimera::testing {
namespace {

// What the account service answers for the test account: signed in, with
// the administrator identity of one enterprise beside the personal one.
Json test_account() {
  const Result<uint64_t> clock = unix_time_secs();
  const uint64_t now = clock.ok() ? *clock : 0;
  return Json{{"user_id", "tov_user_e2e"},
              {"phone", kPhone},
              {"account_kind", "personal"},
              {"enterprise_id", nullptr},
              {"plan", "free"},
              {"quota_remaining", 5000000},
              {"session_token", kSessionToken},
              {"session_expires_at", now + 3600},
              {"api_credential_level", 1},
              {"effective_at", now},
              {"available_identities",
               Json::array({Json{{"type", "individual"}},
                            Json{{"type", "enterprise_admin"},
                                 {"enterprise_id", kEnterpriseId},
                                 {"enterprise_code", kEnterpriseCode},
                                 {"enterprise_display_name", "Fake Corp"},
                                 {"role", "owner"},
                                 {"brand_logo_url", nullptr},
                                 {"brand_login_title", nullptr},
                                 {"brand_color", nullptr}}})}};
}

// A Store package big enough that its download takes several reads: the
// program, its manifest and a payload that does not compress.
std::string codex_package() {
  std::string payload(192 * 1024, '\0');
  std::mt19937 bytes(35);
  for (char& c : payload) c = static_cast<char>(bytes());
  const std::filesystem::path package = sandbox().root() / "mirror" / kMirroredCodex.file_name;
  write_appx(package, {.marker = sandbox().root() / "codex-launched",
                       .extra_entries = {{"app/resources/payload.bin", payload}}});
  return read_file(package);
}

}  // namespace

EndToEndWorld::EndToEndWorld() {
  const std::string account = test_account().dump();
  for (const char* endpoint : {"register", "login", "status"}) {
    accounts_.set_reply(endpoint, CannedReply{.body = account});
  }
  set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", accounts_.base_url());
  set_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL", "off");

  // The maker's download host, wherever the build puts it, is this mirror.
  route_to_loopback(build_settings::kDownloadHost, kMirrorPort, mirror_.port());
  // No official digest is pinned for a fixture package.
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  const std::string codex = codex_package();
  kMirroredCodex.offer(codex);
  codex_url_ = bundle_url("codex/" + kMirroredCodex.file_name);
  mirror_.offer(codex_url_, codex);
  mirror_.hold(codex_url_);

  const std::string claude = "#!/bin/sh\necho 'Claude Code (end-to-end fixture)'\n";
  kMirroredClaude.offer(claude);
  claude_url_ = bundle_url("claude_code/" + kMirroredClaude.file_name);
  mirror_.offer(claude_url_, claude);
}

std::string EndToEndWorld::portal_address() const {
  return "http://127.0.0.1:" + std::to_string(accounts_.port()) +
         "/sso?token=fake-sso-" + std::to_string(kEnterpriseId);
}

}  // namespace tovimera::testing
