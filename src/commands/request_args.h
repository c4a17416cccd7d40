// The named arguments of one page call, kept as the caller's own JSON text.
// The text has passed the strict reader's syntax check without its nesting
// limit (that check never recurses, so any nesting costs only memory); each
// argument a parameter reads is checked again, with the limit, before any
// value reader walks it. Nothing is ever turned back into text, so every
// refusal names a place in what the caller sent.
#ifndef TOVIMERA_COMMANDS_REQUEST_ARGS_H_
#define TOVIMERA_COMMANDS_REQUEST_ARGS_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/strict_json.h"

namespace tovimera {

class RequestArgs {
 public:
  // No arguments.
  RequestArgs();
  // The members of the object at `object_begin` of `checked_text`, a text
  // that passed the strict syntax check, except those under `hidden_key`.
  RequestArgs(std::string checked_text, size_t object_begin, std::string hidden_key);

  // The unchecked value under `key` (the last, when the key repeats), or
  // none. Valid while this object lives unchanged.
  std::optional<StrictJsonValue> find(std::string_view key) const;

  // The whole text the arguments were taken from.
  const std::string& text() const { return text_; }
  const std::string& hidden_key() const { return hidden_key_; }

 private:
  std::string text_;
  size_t object_begin_ = 0;
  std::string hidden_key_;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_REQUEST_ARGS_H_
