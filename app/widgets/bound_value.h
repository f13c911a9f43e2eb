#pragma once
// A value the window shows and the user edits: a text or a flag. Every write, by the user through
// its widget or by code, reaches every watcher, so state shown in several places never drifts.

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace velquor::app {

template <typename T>
class BoundValue {
  public:
    using Watcher = std::function<void(const T&)>;

    explicit BoundValue(T initial = T{}) : value_(std::move(initial)) {}
    BoundValue(const BoundValue&) = delete;
    BoundValue& operator=(const BoundValue&) = delete;

    const T& get() const { return value_; }

    // Stores the value and calls every watcher, also when the value did not change: a write is
    // an event in its own right (the preview refreshes, the label is repainted).
    void set(const T& value) {
        value_ = value;
        // A watcher may register another one; iterate over a snapshot.
        const auto watchers = watchers_;
        for (const auto& watcher : watchers) {
            watcher(value_);
        }
    }

    void watch(Watcher watcher) { watchers_.push_back(std::move(watcher)); }

  private:
    T value_;
    std::vector<Watcher> watchers_;
};

using BoundText = BoundValue<QString>;
using BoundFlag = BoundValue<bool>;

}  // namespace velquor::app
