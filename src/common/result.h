// Errors are values: an operation gives either its result or one error with
// a kind and a text. Callers that must branch (failover, fallbacks, retries)
// branch on the kind; the text is what the user sees, unchanged.
#ifndef TOVIMERA_COMMON_RESULT_H_
#define TOVIMERA_COMMON_RESULT_H_

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tovimera {

enum class ErrorCode {
  kOther,         // no caller branches on it
  kTransport,     // no connection, a failed read or write, an empty reply
  kHttpStatus,    // a reply arrived with a non-2xx status
  kNotFound,      // the file, entry or resource does not exist
  kInvalidInput,  // the caller's or a document's value is refused
  kIo,            // a local read or write failed
  kRefused,       // a rule refused the operation (policy, guard, digest)
  kTimeout,       // a deadline or a rate rule ended the operation
};

// The failure side of a Result. Written `return Error{"text"};` (kind kOther)
// or `return Error{ErrorCode::kTransport, "text"};` so that a
// Result<std::string> can never confuse its value with its error.
struct Error {
  Error(std::string error_text) : text(std::move(error_text)) {}
  Error(const char* error_text) : text(error_text) {}
  Error(ErrorCode error_code, std::string error_text)
      : code(error_code), text(std::move(error_text)) {}

  ErrorCode code = ErrorCode::kOther;
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename U>
    requires(std::is_constructible_v<T, U &&> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Error>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  ErrorCode error_code() const { return std::get<1>(state_).code; }
  // The error, ready to be returned from a caller with another value type.
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Asking a successful status for its error is a programming error.
  const std::string& error() const {
    assert(error_.has_value());
    return error_->text;
  }
  ErrorCode error_code() const {
    assert(error_.has_value());
    return error_->code;
  }
  Error take_error() && {
    assert(error_.has_value());
    return std::move(*error_);
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_RESULT_H_
