// UTF-8 checks and Unicode white-space trimming shared by every reader of
// outside text (environment, files, replies).
#ifndef TOVIMERA_COMMON_TEXT_H_
#define TOVIMERA_COMMON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tovimera {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without Unicode white space at either end; inner white space stays.
// Invalid UTF-8 at an end is not white space and stops the trimming there.
std::string_view trim_white_space(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_TEXT_H_
