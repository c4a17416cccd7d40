// Which targets the page may open in the system's default handler: mail
// and phone links and http(s) addresses, nothing else (no file:, no custom
// schemes that could start a local program).
#ifndef TOVIMERA_SHELL_CORE_EXTERNAL_LINK_H_
#define TOVIMERA_SHELL_CORE_EXTERNAL_LINK_H_

#include <string_view>

namespace tovimera {

// True when `url` matches ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ : one of
// the prefixes, a word character (ASCII letter, digit or "_"), then at least
// one more character that is not a line feed.
bool is_openable_external_link(std::string_view url);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_CORE_EXTERNAL_LINK_H_
