// Page calls made by tests: the arguments go through the real message
// decoder, as a page's message would, and test handlers that echo or read
// their arguments get them back as a tree.
#ifndef TOVIMERA_TESTS_SUPPORT_PAGE_REQUESTS_H_
#define TOVIMERA_TESTS_SUPPORT_PAGE_REQUESTS_H_

#include <string>

#include "commands/command_request.h"
#include "common/json_record.h"

namespace tovimera::testing {

// `name` with `args` (an object), decoded from the message a page would send.
CommandRequest page_call(const std::string& name, const Json& args = Json::object(),
                         const std::string& window_label = "main");

// The arguments of `request` as a tree, without the command name.
Json args_tree(const CommandRequest& request);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_PAGE_REQUESTS_H_
