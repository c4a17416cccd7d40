/*
 * Stores one call's argument object as checked JSON text and answers each key lookup by rescanning
 * that object.
 */
#include "commands/request_args.h"

#include <utility>

namespace tovimera {

RequestArgs::RequestArgs() : text_("{}") {}

RequestArgs::RequestArgs(std::string checked_text, size_t object_begin, std::string hidden_key)
    : text_(std::move(checked_text)), object_begin_(object_begin), hidden_key_(std::move(hidden_key)) {}

std::optional<StrictJsonValue> RequestArgs::find(std::string_view key) const {
  StrictJsonValue object = StrictJsonValue::at(text_, object_begin_);
  if (!hidden_key_.empty()) object.hidden_key = hidden_key_;
  std::optional<StrictJsonValue> found;
  StrictJsonMembers members(object);
  while (const StrictJsonMember* member = members.next()) {
    // There is no early break: a later duplicate key overwrites found, so the last occurrence
    // wins.
    if (member->key == key) found = member->value;
  }
  return found;
}

}  // namespace tovimera
