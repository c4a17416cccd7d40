// Bytes that would break a request line if a URL carried them into it, each
// with the %XX form a refusal shows: the tables of every HTTP client's tests.
#ifndef TOVIMERA_TESTS_SUPPORT_REQUEST_LINE_BREAKERS_H_
#define TOVIMERA_TESTS_SUPPORT_REQUEST_LINE_BREAKERS_H_

#include <string>
#include <vector>

namespace tovimera::testing {

struct RequestLineBreaker {
  std::string bytes;
  std::string escaped;
};

inline const std::vector<RequestLineBreaker>& request_line_breakers() {
  static const std::vector<RequestLineBreaker> cases = {
      {"\r\nX-Injected: 1\r\n", "%0D%0AX-Injected:%201%0D%0A"},  // a header line of its own
      {"\n", "%0A"},
      {" ", "%20"},  // splits the request line
      {std::string(1, '\0'), "%00"},
      {"\t", "%09"},
      {"\x01", "%01"},
      {"\x1f", "%1F"},
      {"\x7f", "%7F"},
  };
  return cases;
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_REQUEST_LINE_BREAKERS_H_
