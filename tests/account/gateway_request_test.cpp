/*
 * Checks how GatewayRequest::to_wire_json writes paid_amount: as the shortest decimal, with whole
 * numbers keeping .0 up to 1e15, in exponent form for 1e-7 and from 1e16, and as null when the
 * amount is unset, NaN or infinite.
 */
#include "account/gateway_request.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovimera {
namespace {

TEST(GatewayRequest, PaidAmountIsTheShortestDecimalWithAWholeNumberKeepingItsPoint) {
  struct Case {
    std::optional<double> amount;
    const char* written;
  };
  const Case cases[] = {
      {50, "50.0"},
      {12.5, "12.5"},
      {0.01, "0.01"},
      {0.0001, "0.0001"},
      {1e-7, "1e-7"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e16, "1e16"},
      {1e17, "1e17"},
      {std::nullopt, "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    GatewayRequest request;
    request.paid_amount = c.amount;
    const std::string body = request.to_wire_json();
    // The trailing comma in the search requires that paid_amount is not the last member.
    EXPECT_NE(body.find(std::string("\"paid_amount\":") + c.written + ","), std::string::npos)
        << body;
  }
}

}  // namespace
}  // namespace tovimera
