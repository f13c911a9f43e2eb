#pragma once
// Runs a worker body as the program does, on a QThread, and collects what it posts.

#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "procedures/event_channel.h"
#include "procedures/stop_signal.h"

namespace velquor::testing {

// The events of one kind, in the order posted.
template <typename Kind, typename... Kinds>
std::vector<Kind> of_kind(const std::vector<std::variant<Kinds...>>& events) {
    std::vector<Kind> out;
    for (const auto& e : events) {
        if (const auto* k = std::get_if<Kind>(&e)) {
            out.push_back(*k);
        }
    }
    return out;
}

// The texts of the events of one kind that carry a text.
template <typename Kind, typename... Kinds>
std::vector<std::string> texts(const std::vector<std::variant<Kinds...>>& events) {
    std::vector<std::string> out;
    for (const auto& k : of_kind<Kind>(events)) {
        out.push_back(k.text);
    }
    return out;
}

class WorkerTest : public ::testing::Test {
  protected:
    ~WorkerTest() override { join(); }

    void start(std::function<void()> body) {
        thread_.reset(QThread::create(std::move(body)));
        thread_->start();
    }

    // Waits (bounded) for the worker to end and returns everything it posted.
    std::vector<Event> finish(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        EXPECT_TRUE(thread_->wait(static_cast<unsigned long>(limit.count())))
            << "worker did not end in time";
        return drain();
    }

    std::vector<Event> drain() {
        std::vector<Event> out;
        while (auto event = events_.try_take()) {
            out.push_back(std::move(*event));
        }
        return out;
    }

    // Ends the test's worker (bounded), stopping it when it overran.
    void join() {
        if (thread_ && !thread_->wait(20000)) {
            ADD_FAILURE() << "worker still running at the end of the test";
            stop_.set();
            thread_->wait(20000);
        }
    }

    EventChannel events_;
    StopSignal stop_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace velquor::testing
