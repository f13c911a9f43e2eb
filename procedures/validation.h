#pragma once
// The outcome of checking typed values: the value, or the dialog that refuses it. The rules are
// pure (texts in, value or failure out) so the window and the command line judge every field
// alike; the window shows a failure as a modal error dialog, the command line prints it and exits
// with status 2.

#include <optional>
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

// The first refusal among `results`, in the order given, or nothing when every one holds a value.
// The rules are pure, so judging every field and then showing the first refusal shows what
// stopping at it would.
template <class... T>
std::optional<ValidationFailure> first_failure(const Validated<T>&... results) {
    std::optional<ValidationFailure> failure;
    ((failure || results.ok() || (failure = results.failure(), true)), ...);
    return failure;
}

}  // namespace velquor
