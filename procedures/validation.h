#pragma once
// The outcome of checking typed values: the value, or the dialog that refuses it. The rules are
// pure (texts in, value or failure out) so the window and the command line judge every field
// alike; the window shows a failure as a modal error dialog, the command line prints it and exits
// with status 2.

#include <string>
#include <utility>
#include <variant>

namespace velquor {

// What the window shows when a typed value is refused: a modal error dialog.
struct ValidationFailure {
    std::string title;
    std::string text;

    bool operator==(const ValidationFailure&) const = default;
};

// Either a validated value or the failure to show.
template <class T>
class Validated {
  public:
    Validated(T value) : result_(std::move(value)) {}
    Validated(ValidationFailure failure) : result_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(result_); }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const { return std::get<T>(result_); }
    const T& operator*() const { return value(); }
    const T* operator->() const { return &value(); }
    // Only when not ok().
    const ValidationFailure& failure() const { return std::get<ValidationFailure>(result_); }

  private:
    std::variant<T, ValidationFailure> result_;
};

}  // namespace velquor
