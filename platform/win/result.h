// Failure reporting of the Windows stand-in: an exception for broken set-up (a bad machine.ini,
// a foreign registry.db) and a value-or-message result for calls that may fail one by one.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace wyx::win {

// Raised when the stand-in cannot work at all: bad configuration files, a registry store that
// is not ours or is damaged, a root folder that cannot be created.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The value of a call that may fail, or the one-line reason why it failed.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  static Result Fail(std::string message) { return Result(Failure{std::move(message)}); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& {
    if (!ok()) throw Error(error());
    return std::get<0>(v_);
  }
  T&& value() && {
    if (!ok()) throw Error(error());
    return std::get<0>(std::move(v_));
  }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }
  // Empty when ok().
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(v_).message;
  }

 private:
  struct Failure {
    std::string message;
  };
  explicit Result(Failure f) : v_(std::move(f)) {}
  std::variant<T, Failure> v_;
};

}  // namespace wyx::win
