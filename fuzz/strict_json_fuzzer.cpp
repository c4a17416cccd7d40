// The strict reader: checking builds nothing, and every view of a checked
// document reads without fault, lies inside its parent, and agrees with the
// counts; whatever it accepts, nlohmann accepts too (the Codex history relies
// on that). Checked without the nesting limit, as a page's message is, a
// document of any depth is checked without recursion and agrees with the
// limited check; each member of an object then checks alone, with the limit,
// as a command argument is.
#include "common/json_text.h"
#include "common/strict_json.h"
#include "common/strict_json_decode.h"
#include "fuzz_check.h"

namespace tovimera {
namespace {

void walk(const StrictJsonValue& value) {
  fuzz::check(value.begin < value.end && value.end <= value.document.size(), "value range");
  (void)json_found_text(value);
  switch (value.kind) {
    case StrictJsonValue::Kind::kString: (void)value.string(); break;
    case StrictJsonValue::Kind::kNumber: (void)value.number(); break;
    case StrictJsonValue::Kind::kBool: (void)value.boolean(); break;
    case StrictJsonValue::Kind::kArray: {
      size_t count = 0;
      StrictJsonItems items(value);
      while (const StrictJsonValue* item = items.next()) {
        fuzz::check(item->begin > value.begin && item->end < value.end, "item inside its array");
        walk(*item);
        ++count;
      }
      fuzz::check(count == strict_json_item_count(value), "item count");
      break;
    }
    case StrictJsonValue::Kind::kObject: {
      size_t count = 0;
      StrictJsonMembers members(value);
      while (const StrictJsonMember* member = members.next()) {
        fuzz::check(member->key_end > value.begin && member->value.begin > member->key_end &&
                        member->value.end < value.end,
                    "member inside its object");
        walk(member->value);
        ++count;
      }
      fuzz::check(count == strict_json_member_count(value), "member count");
      break;
    }
    case StrictJsonValue::Kind::kNull: break;
  }
}

}  // namespace
}  // namespace tovimera

namespace tovimera {
namespace {

void check_as_message(std::string_view text, const Result<StrictJsonValue>& limited) {
  Result<StrictJsonValue> message = parse_strict_json(text, kStrictJsonNoDepthLimit);
  if (limited) {
    fuzz::check(message.ok() && message->end == limited->end, "the unlimited check takes it too");
  }
  if (!message || !message->is_object()) return;
  StrictJsonMembers members(*message);
  while (const StrictJsonMember* member = members.next()) {
    Result<StrictJsonValue> argument = check_strict_json_value(text, member->value.begin);
    fuzz::check(argument ? argument->end == member->value.end
                         : argument.error().starts_with("recursion limit exceeded at line "),
                "a member checks alone as it did within the message");
  }
}

}  // namespace
}  // namespace tovimera

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = tovimera::fuzz::input_text(data, size);
  tovimera::Result<tovimera::StrictJsonValue> document = tovimera::parse_strict_json(text);
  tovimera::check_as_message(text, document);
  if (!document) return 0;
  tovimera::walk(*document);
  tovimera::fuzz::check(tovimera::parse_json_text(text).ok(), "nlohmann takes what the strict reader takes");
  return 0;
}
