// The account's session token as the service issued it. The raw text is
// kept: a token of blanks still counts as present where a record says so.
// What a request or a managed profile carries is the trimmed text; what a log
// may ever show is the prefix. Each caller words its own refusal of a blank
// token.
#ifndef TOVIMERA_ACCOUNT_SESSION_TOKEN_H_
#define TOVIMERA_ACCOUNT_SESSION_TOKEN_H_

#include <string>
#include <string_view>

namespace tovimera {

class SessionToken {
 public:
  // The number of characters a log may show.
  static constexpr size_t kPrefixLength = 8;

  explicit SessionToken(std::string_view raw);

  const std::string& raw() const { return raw_; }
  // Nothing but white space (or nothing at all): there is no token to send.
  bool is_blank() const { return trimmed_length_ == 0; }
  // Without surrounding white space.
  std::string_view trimmed() const {
    return std::string_view(raw_).substr(trimmed_start_, trimmed_length_);
  }
  // The first kPrefixLength characters of the trimmed token (all of a
  // shorter one), never a character cut in half.
  std::string_view prefix() const;

 private:
  std::string raw_;
  // Where the trimmed text lies in raw_ (kept as numbers so copies stay right).
  size_t trimmed_start_ = 0;
  size_t trimmed_length_ = 0;
};

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_SESSION_TOKEN_H_
