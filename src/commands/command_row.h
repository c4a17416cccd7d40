// One row of the command table: a command's name, the keyed parameters it
// reads from the page's arguments in their order, and its operation once the
// body behind it exists. State objects and the application handle are never
// read from the arguments; an operation takes them from its context.
//
//   declared("login", text("phone"), text("password"))            // no body yet
//   routed("check_update_manifest", run_check, text("source"))    // connected
//
// A routed row's function takes the decoded values in the parameters' order
// and types: `Result<Json> run_check(CommandContext&, std::string source)`.
#ifndef TOVIMERA_COMMANDS_COMMAND_ROW_H_
#define TOVIMERA_COMMANDS_COMMAND_ROW_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "commands/app_state.h"
#include "commands/command_request.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// What a keyed parameter must hold: a JSON string, an integer within the
// signed 64-bit range, or any JSON number.
enum class ParameterKind { kText, kWholeNumber, kRealNumber };

struct Parameter {
  std::string_view key;
  ParameterKind kind;

  bool operator==(const Parameter&) const = default;
};

// One decoded argument; its alternative matches its parameter's kind.
using ArgumentValue = std::variant<std::string, int64_t, double>;
using Arguments = std::vector<ArgumentValue>;

// What a command's operation works with besides its arguments.
struct CommandContext {
  AppState& state;
  AppHandle& app;
};

// Runs with every argument decoded; the value resolves the page's call, the
// error text rejects it unchanged.
using CommandOperation = std::function<Result<Json>(CommandContext&, Arguments)>;

struct CommandRow {
  std::string_view name;
  std::vector<Parameter> parameters;
  // Empty while the command's body is not connected: the row is then
  // answered as if no command had its name.
  CommandOperation operation;
};

// A keyed parameter as the row declares it; T is the decoded type.
template <typename T>
struct Key {
  std::string_view key;
};

constexpr Key<std::string> text(std::string_view key) { return {key}; }
constexpr Key<int64_t> whole_number(std::string_view key) { return {key}; }
constexpr Key<double> real_number(std::string_view key) { return {key}; }

namespace command_row_internal {

template <typename T>
constexpr ParameterKind kind_of() {
  if constexpr (std::is_same_v<T, std::string>) {
    return ParameterKind::kText;
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return ParameterKind::kWholeNumber;
  } else {
    static_assert(std::is_same_v<T, double>, "a parameter is a text, a whole or a real number");
    return ParameterKind::kRealNumber;
  }
}

// Calls `function` with the decoded values, each taken as its key's type.
template <typename... T, typename Function, size_t... I>
Result<Json> call_with(Function function, CommandContext& context, Arguments& arguments,
                       std::index_sequence<I...>) {
  return function(context, std::get<T>(std::move(arguments[I]))...);
}

}  // namespace command_row_internal

// A row whose body is not connected yet.
template <typename... T>
CommandRow declared(std::string_view name, Key<T>... keys) {
  return CommandRow{name, {Parameter{keys.key, command_row_internal::kind_of<T>()}...}, nullptr};
}

// A row connected to `function`, which takes the decoded values in order.
template <typename... Params, typename... T>
CommandRow routed(std::string_view name, Result<Json> (*function)(CommandContext&, Params...),
                  Key<T>... keys) {
  static_assert(sizeof...(Params) == sizeof...(T), "one function parameter per key");
  CommandRow row = declared(name, keys...);
  row.operation = [function](CommandContext& context, Arguments arguments) -> Result<Json> {
    return command_row_internal::call_with<T...>(function, context, arguments,
                                                 std::index_sequence_for<T...>{});
  };
  return row;
}

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_ROW_H_
