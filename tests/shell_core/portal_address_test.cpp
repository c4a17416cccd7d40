// Which addresses a portal window loads, first and later.
#include "shell_core/portal_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovimera {
namespace {

TEST(PortalAddress, OnlyAbsoluteWebAddressesWithAHost) {
  struct Case {
    std::string address;
    bool portal, navigation;
  };
  const std::vector<Case> cases = {
      {"https://portal.example.com/sso?token=abc", true, true},
      {"http://127.0.0.1:8080/sso", true, true},
      {"HTTPS://Portal.Example.com", true, true},
      {"http://user:pw@host/", true, true},
      {"http://[::1]:9/x", true, true},
      {"http://host?x=1", true, true},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"data:text/html,<p>x</p>", false, false},
      {"tovimera://app/index.html", false, false},
      {"ftp://host/file", false, false},
      {"about:blank", false, true},
      {"about:srcdoc", false, true},
      {"about:config", false, false},
      {"http:/host", false, false},
      {"http://", false, false},
      {"http://:80/", false, false},
      {"http://user@/", false, false},
      {"http://[/", false, false},
      {"https:host", false, false},
      {"//host/path", false, false},
      {"/relative/path", false, false},
      {"", false, false},
      {"http://ho st/", false, false},
      {"http://host/\n", false, false},
      {" http://host/", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_portal_address(c.address), c.portal) << c.address;
    EXPECT_EQ(is_portal_navigation(c.address), c.navigation) << c.address;
  }
}

}  // namespace
}  // namespace tovimera
