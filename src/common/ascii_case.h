// Letter case of ASCII only: Windows names, extensions and architectures are
// compared this way, and no other character ever changes case.
#ifndef TOVIMERA_COMMON_ASCII_CASE_H_
#define TOVIMERA_COMMON_ASCII_CASE_H_

#include <string>
#include <string_view>

namespace tovimera {

// A-Z turned into a-z; every other byte unchanged.
char ascii_lower(char c);
std::string ascii_lowercase(std::string_view text);

// Equal when they differ only in the letter case of A-Z.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_ASCII_CASE_H_
