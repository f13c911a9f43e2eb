#pragma once
// The outcome of checking one typed value: the value, or the dialog that refuses it. The rules are
// pure (text in, value or refusal out) so the window and the command line judge every field alike;
// the window shows a refusal as a modal error dialog, the command line prints it and exits 2.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velquor {

// The error dialog's title and text.
struct Rejection {
    std::string title;
    std::string text;

    bool operator==(const Rejection&) const = default;
};

template <typename T>
class Checked {
  public:
    Checked(T value) : state_(std::move(value)) {}
    Checked(Rejection rejection) : state_(std::move(rejection)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& operator*() const& { return std::get<T>(state_); }
    T&& operator*() && { return std::get<T>(std::move(state_)); }
    const T* operator->() const { return &std::get<T>(state_); }
    const Rejection& rejection() const { return std::get<Rejection>(state_); }

  private:
    std::variant<T, Rejection> state_;
};

}  // namespace velquor
