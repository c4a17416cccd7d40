// The proxy-core apply result as the page receives it: where the policy went,
// the policy, then the executable's fields in table order.
#include <gtest/gtest.h>

#include "orchestrator/proxy_core.h"
#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

TEST(ProxyCoreApplyResult, ExactJsonForms) {
  ProxyCoreApplyResult fallback_proxy;
  fallback_proxy.fallback = true;
  fallback_proxy.command = {"cmd", "/C", "ping -t 127.0.0.1 > NUL"};
  const WireCase cases[] = {
      {"verified install", wire(testing::full_proxy_core()), std::string(testing::kFullProxyCore)},
      {"fallback proxy core", wire(fallback_proxy),
       R"({"config_path":"","policy":{"subscription_url_present":true,"mode":"","codex_only":true,)"
       R"("native_frontend_visible":false,"local_http_port":0,"local_socks_port":0,"allowed_processes":[]},)"
       R"("version":"","install_dir":"","executable_path":null,"source_path":null,"expected_sha256":null,)"
       R"("actual_sha256":null,"installed":false,"verified":false,"fallback":true,)"
       R"("command":["cmd","/C","ping -t 127.0.0.1 > NUL"],"message":""})"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tovimera
