/*
 * Test doubles for the enterprise portal. The window host appends one text line to calls at the
 * start of each method, then fails with the preset error if one is set. Builders make
 * administrator identities, a signed-in session and a gateway at the fake account service, and
 * further helpers set and count its sso ticket requests.
 */
#include "support/portal_fakes.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

namespace tovimera::testing {

bool FakePortalWindowHost::window_exists(const std::string& label) {
  calls.push_back("exists " + label);
  // Only membership in windows is checked; the call is logged whether or not the label exists.
  return windows.contains(label);
}

void FakePortalWindowHost::focus_window(const std::string& label) {
  calls.push_back("focus " + label);
}

Result<std::filesystem::path> FakePortalWindowHost::webview_data_dir(const std::string& label) {
  calls.push_back("data_dir " + label);
  // The call is recorded before the error is returned, so a failing call still appears in calls.
  if (data_dir_error) return Error{*data_dir_error};
  // Each label gets its own folder under a fixed root; "main" maps to /data/webview-data/main.
  return std::filesystem::path("/data/webview-data") / label;
}

Status FakePortalWindowHost::create_window(const std::string& label, const std::string& address,
                                           const std::string& title,
                                           const std::filesystem::path& data_dir) {
  calls.push_back("create " + label + " " + address + " " + title + " " + data_dir.string());
  if (create_error) return Error{*create_error};
  // The label joins windows only on success, so after a failed create, window_exists still answers
  // false.
  windows.insert(label);
  return ok_status();
}

Status FakePortalWindowHost::close_window(const std::string& label) {
  calls.push_back("close " + label);
  if (close_error) return Error{*close_error};
  return ok_status();
}

AvailableIdentityRaw enterprise_admin(int64_t id, std::string code, std::string display_name) {
  AvailableIdentityRaw::EnterpriseAdmin admin;
  admin.enterprise_id = id;
  admin.enterprise_code = std::move(code);
  admin.enterprise_display_name = std::move(display_name);
  admin.role = "owner";
  admin.brand_logo_url = "https://cdn.example/logo-" + std::to_string(id) + ".png";
  admin.brand_login_title = "Sign in";
  admin.brand_color = "#1f6feb";
  // The administrator record is held through a shared pointer to const, so copies of the identity
  // share one record and cannot change it.
  return AvailableIdentityRaw{
      std::make_shared<const AvailableIdentityRaw::EnterpriseAdmin>(std::move(admin))};
}

AccountSession session_with(std::vector<AvailableIdentityRaw> identities) {
  AccountSession session;
  session.user_id = "u-1";
  session.account_kind = AccountKind::EnterpriseAdmin;
  session.plan = "pro";
  session.session_token = "tok-session";
  session.available_identities = std::move(identities);
  return session;
}

RemoteAccountGateway gateway_at(const FakeAccountService& service) {
  GatewayTransport transport;
  transport.base_url = service.base_url();
  // Only the base URL is set on the transport; every other transport field keeps its default.
  return RemoteAccountGateway(std::move(transport),
                              ClientIdentity{"desktop_portal_test", std::nullopt,
                                             AccountKind::EnterpriseAdmin});
}

void set_sso_grant(FakeAccountService& service, const std::string& address,
                   const std::string& token, uint64_t expires_at_unix_ms) {
  const nlohmann::ordered_json reply = {
      {"success", true},
      {"data", {{"sso_url", address}, {"sso_token", token}, {"expires_at_unix_ms", expires_at_unix_ms}}}};
  service.set_reply("enterprise/sso/issue", CannedReply{.body = reply.dump()});
}

size_t sso_requests(const FakeAccountService& service) {
  const std::vector<RecordedRequest> requests = service.requests();
  // Counts the recorded requests whose endpoint equals "enterprise/sso/issue", with the member
  // pointer as the projection.
  return static_cast<size_t>(std::ranges::count(requests, std::string("enterprise/sso/issue"),
                                                &RecordedRequest::endpoint));
}

}  // namespace tovimera::testing
