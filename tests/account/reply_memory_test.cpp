// Hostile replies inside the 16 MiB cap: padding that a record ignores or
// refuses must cost no more memory than a few times the body.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "account/gateway_records.h"
#include "support/peak_memory.h"

namespace tovimera {
namespace {

using testing::empty_object_elements;
using testing::extra_peak_memory;
using testing::zero_elements;

// 4 KiB under the 16 MiB cap, so 16,773,120 bytes; each body stays at or below it, as the first
// test asserts.
constexpr size_t kBodyBytes = 16 * 1024 * 1024 - 4096;

// These members alone are enough for a GatewayResponse, as the second test reads user_id u1 from
// the first body.
constexpr std::string_view kRequired =
    R"("user_id":"u1","account_kind":"personal","plan":"pro","quota_remaining":10,)"
    R"("session_token":"tok","session_expires_at":99,"api_credential_level":1,"effective_at":7)";

// An enterprise admin identity whose pad array is left open for hostile_bodies to fill and close.
constexpr std::string_view kAdmin =
    R"({"type":"enterprise_admin","enterprise_id":1,"enterprise_code":"c",)"
    R"("enterprise_display_name":"n","role":"owner","pad":[)";

struct HostileBody {
  std::string_view name;
  std::string text;
};

std::vector<HostileBody> hostile_bodies() {
  // 512 bytes are left for the fixed text, so padding is 16,772,608.
  const size_t padding = kBodyBytes - 512;
  return {
      {"ignored member", "{" + std::string(kRequired) + ",\"x\":[" + zero_elements(padding) + "]}"},
      {"list of empty objects", "[" + empty_object_elements(padding) + "]"},
      {"padding inside one identity", "{" + std::string(kRequired) + ",\"available_identities\":[" +
                                          std::string(kAdmin) + zero_elements(padding) + "]}]}"},
      {"list of individual identities", "{" + std::string(kRequired) +
                                            ",\"available_identities\":[" +
                                            [&] {
                                              std::string list = R"({"type":"individual"})";
                                              // Each added identity is 22 bytes; the loop stops
                                              // once fewer than 24 bytes remain before padding, so
                                              // the list never exceeds it.
                                              while (list.size() + 24 < padding)
                                                list += R"(,{"type":"individual"})";
                                              return list;
                                            }() +
                                            "]}"},
  };
}

// read returns whether parsing succeeded; the memory test discards it and measures only the parse.
struct Reader {
  std::string_view name;
  std::function<bool(std::string_view)> read;  // true when the body was read
};

// Five record types, covering plain, wrapped, generic, SSO and redeem replies.
const Reader kReaders[] = {
    {"GatewayResponse", [](std::string_view b) { return GatewayResponse::from_json(b).ok(); }},
    {"WrappedGatewayResponse",
     [](std::string_view b) { return WrappedGatewayResponse::from_json(b).ok(); }},
    {"GenericWrappedResponse",
     [](std::string_view b) { return GenericWrappedResponse::from_json(b).ok(); }},
    {"SsoIssueWrappedResponse",
     [](std::string_view b) { return SsoIssueWrappedResponse::from_json(b).ok(); }},
    {"RedeemInvitationResponse",
     [](std::string_view b) { return RedeemInvitationResponse::from_json(b).ok(); }},
};

// Each of the four bodies goes through each of the five readers, and the extra peak memory of one
// parse must stay within four times the body, about 64 MiB here; a missing measurement fails the
// test.
TEST(ReplyMemory, PaddedRepliesAreReadInBoundedMemory) {
  for (const HostileBody& body : hostile_bodies()) {
    ASSERT_LE(body.text.size(), kBodyBytes) << body.name;
    for (const Reader& reader : kReaders) {
      const std::optional<uint64_t> extra =
          extra_peak_memory([&] { (void)reader.read(body.text); });
      ASSERT_TRUE(extra.has_value());
      EXPECT_LE(*extra, 4 * body.text.size()) << body.name << " through " << reader.name;
    }
  }
}

// The padded member is skipped and the padded identity keeps its admin role, while the top-level
// array is refused at column 1.
TEST(ReplyMemory, PaddingIsSkippedNotRefused) {
  const std::vector<HostileBody> bodies = hostile_bodies();
  Result<GatewayResponse> padded = GatewayResponse::from_json(bodies[0].text);
  ASSERT_TRUE(padded.ok()) << padded.error();
  EXPECT_EQ(padded->user_id, "u1");
  Result<GatewayResponse> identity = GatewayResponse::from_json(bodies[2].text);
  ASSERT_TRUE(identity.ok()) << identity.error();
  ASSERT_EQ(identity->available_identities.size(), 1u);
  ASSERT_NE(identity->available_identities[0].enterprise_admin(), nullptr);
  EXPECT_EQ(identity->available_identities[0].enterprise_admin()->role, "owner");
  EXPECT_EQ(GatewayResponse::from_json(bodies[1].text).error(),
            "invalid type: map, expected a string at line 1 column 1");
}

}  // namespace
}  // namespace tovimera
