// UTF-8 checks and Unicode white-space trimming shared by every reader of
// outside text (environment, files, replies).
#ifndef TOVIMERA_COMMON_TEXT_H_
#define TOVIMERA_COMMON_TEXT_H_

#include <cstdint>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

namespace tovimera {

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without Unicode white space at either end; inner white space stays.
// Invalid UTF-8 at an end is not white space and stops the trimming there.
std::string_view trim_white_space(std::string_view text);

// An ASCII control character (0x00-0x1F, 0x7F) or a space: a byte that would
// end or split a request line or header field where a value is pasted in.
bool is_ascii_blank_or_control(char c);

// `text` with every such byte written as "%" and two upper-case hexadecimal
// digits ("a b\r\n" becomes "a%20b%0D%0A"), so a refusal can quote a value
// without carrying a line break or a NUL into a log or a page.
std::string escape_blanks_and_controls(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Why `bytes` is not valid UTF-8, in the words readers of this system quote:
// "invalid utf-8 sequence of N bytes from index I", or "incomplete utf-8 byte
// sequence from index I" when the text ends inside a character (I is where
// the valid text ends). Absent when the bytes are valid.
std::optional<std::string> utf8_error_text(std::string_view bytes);

// The words of `text`: runs of Unicode white space separate them, white space
// at either end is skipped. Invalid bytes belong to the words.
std::vector<std::string_view> split_white_space(std::string_view text);

// `bytes` with every maximal invalid subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The first `count` scalar values of valid UTF-8 `text` (all of it when it
// has fewer): a cut never falls inside a character.
std::string_view leading_scalar_values(std::string_view text, size_t count);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& out, char32_t c);

// Where byte index `at` lies: its line (from 1, counted by line feeds) and
// the index at which that line starts.
struct LinePosition {
  size_t line = 1;
  size_t line_start = 0;
};
LinePosition line_position(std::string_view text, size_t at);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_TEXT_H_
