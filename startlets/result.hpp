// Failures as values: an operation that can fail returns Result<T>, which
// holds either its value or an Error with a ready-to-print message.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace startlets {

struct Error {
  std::string message;
};

// `E` is Error but where a caller needs more than a message (a layer that
// reports facts for its caller to phrase).
template <class T, class E = Error>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// For operations that produce nothing but may fail.
struct Unit {};
using Status = Result<Unit>;
inline Status Ok() { return Unit{}; }

}  // namespace startlets
