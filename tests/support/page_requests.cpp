/*
 * Adds the command name as "cmd" to the arguments and passes the result through the real bridge
 * decoder; args_tree parses the decoded arguments back and removes the hidden key.
 */
#include "support/page_requests.h"

#include <gtest/gtest.h>

#include "commands/bridge_message.h"

namespace tovimera::testing {

CommandRequest page_call(const std::string& name, const Json& args,
                         const std::string& window_label) {
  Json message = args;
  message["cmd"] = name;
  Result<CommandRequest> request = decode_bridge_request(message.dump(), window_label);
  EXPECT_TRUE(request.ok()) << message.dump() << ": " << request.error();
  // A failed decode is recorded as a test failure and yields an empty request.
  return request.ok() ? std::move(request).value() : CommandRequest{};
}

Json args_tree(const CommandRequest& request) {
  Json tree = Json::parse(request.args.text());
  tree.erase(request.args.hidden_key());
  return tree;
}

}  // namespace tovimera::testing
