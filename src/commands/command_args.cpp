/*
 * Decodes a command's keyed arguments into typed values. read_arguments walks the row's parameters
 * in order, and argument_value picks the decoder by the parameter's kind. keyed_argument then
 * finds the raw member, checks it with the strict rules and converts it with read_json. Every
 * refusal goes through refusal, so all of them share the same prefix and the kInvalidInput code.
 */
#include "commands/command_args.h"

#include <optional>

#include "common/strict_json.h"
#include "common/strict_json_decode.h"

namespace tovimera {
namespace {

// For key "amount" on command "recharge", this gives "invalid args `amount` for command
// `recharge`: " followed by the reason.
Error refusal(const CommandRequest& request, std::string_view key, const std::string& reason) {
  return Error{ErrorCode::kInvalidInput, "invalid args `" + std::string(key) + "` for command `" +
                                             request.name + "`: " + reason};
}

// Reads the argument where the caller wrote it, with the strict reader's
// nesting limit counted from the argument, so its rules, words and places
// apply (an integer written 5.0 is a floating-point number).
template <typename T>
Result<T> keyed_argument(const CommandRequest& request, std::string_view key) {
  const std::optional<StrictJsonValue> found = request.args.find(key);
  // The missing-key reason names the command and the key a second time, after the shared prefix.
  if (!found) {
    return refusal(request, key,
                   "command " + request.name + " missing required key " + std::string(key));
  }
  Result<StrictJsonValue> value = check_strict_json_value(found->document, found->begin);
  if (!value) return refusal(request, key, value.error());
  // The value is initialised here but is returned only once read_json has succeeded, so a partly
  // read value never escapes.
  T out{};
  if (JsonReadStatus read = read_json(JsonIn{*value}, out); !read) {
    return refusal(request, key, read.error().message);
  }
  return out;
}

}  // namespace

Result<std::string> text_argument(const CommandRequest& request, std::string_view key) {
  return keyed_argument<std::string>(request, key);
}

Result<int64_t> whole_number_argument(const CommandRequest& request, std::string_view key) {
  return keyed_argument<int64_t>(request, key);
}

Result<double> real_number_argument(const CommandRequest& request, std::string_view key) {
  return keyed_argument<double>(request, key);
}

namespace {

template <typename T>
Result<ArgumentValue> as_argument(Result<T> value) {
  if (!value) return std::move(value).take_error();
  return ArgumentValue(std::move(value).value());
}

Result<ArgumentValue> argument_value(const CommandRequest& request, const Parameter& parameter) {
  switch (parameter.kind) {
    case ParameterKind::kText:
      return as_argument(text_argument(request, parameter.key));
    case ParameterKind::kWholeNumber:
      return as_argument(whole_number_argument(request, parameter.key));
    case ParameterKind::kRealNumber:
      return as_argument(real_number_argument(request, parameter.key));
  }
  // Reached only when the kind holds a value outside the three enumerators, because the switch has
  // no default.
  return Error{"unknown parameter kind"};
}

}  // namespace

Result<Arguments> read_arguments(const CommandRequest& request,
                                 std::span<const Parameter> parameters) {
  Arguments arguments;
  // There is one argument per parameter, so the final size is known before the loop starts.
  arguments.reserve(parameters.size());
  for (const Parameter& parameter : parameters) {
    Result<ArgumentValue> value = argument_value(request, parameter);
    // Arguments are built up in parameter order. The first refusal stops the loop, and the
    // parameters after it are never read.
    if (!value) return std::move(value).take_error();
    arguments.push_back(std::move(value).value());
  }
  return arguments;
}

}  // namespace tovimera
