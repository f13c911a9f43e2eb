// Name lookups end within the connection's time-out: an address needs no lookup, a name that can
// never be valid is refused without one, and a resolver that never answers (standing in here for
// the system's, blocked on a silent DNS server) is given up on at the deadline or the abort.
// tests/resolver runs the same through the system's real resolver.
#include "net/host_lookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace std::chrono_literals;
using velquor::AbortedError;
using velquor::HostLookupAnswer;
using velquor::look_up_host;
using velquor::OsError;
using velquor::RequestAbort;
using velquor::SystemFailure;
using velquor::TimeoutError;
using velquor::testing::message_of;
using velquor::testing::seconds_since;
using Clock = RequestAbort::Clock;

// A resolver that counts its calls and answers only when the test lets it (at the latest when the
// test ends), so a given-up lookup does not outlive the test's state.
class HeldResolver {
  public:
    // Wakes a resolver call that is still blocked, so its thread can finish after the test has
    // given up on it.
    ~HeldResolver() { release(); }

    velquor::HostResolver resolver() {
        // The lambda holds its own share of the state, so a call that outlasts this object still
        // reads valid memory.
        return [state = state_](const std::string& name) {
            ++state->calls;
            EXPECT_FALSE(name.empty());
            state->released.wait();
            return state->answer;
        };
    }
    void release() {
        // A promise takes its value once and throws on a second set_value. The flag lets a test
        // release early and the destructor release again.
        if (!released_) {
            released_ = true;
            state_->release.set_value();
        }
    }
    int calls() const { return state_->calls; }
    // Call this before release(): a waiting resolver reads the answer as soon as it wakes, and
    // only the release orders the two.
    void answer(HostLookupAnswer answer) { state_->answer = std::move(answer); }

  private:
    struct State {
        // Atomic because the test reads the count while a resolver call may still be blocked on
        // another thread.
        std::atomic<int> calls{0};
        HostLookupAnswer answer;
        std::promise<void> release;
        // Built from the promise above, so it must stay declared after it. A shared_future lets
        // several calls wait on the one release.
        std::shared_future<void> released = release.get_future().share();
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool released_ = false;
};

TEST(HostLookup, AnAddressNeedsNoLookup) {
    HeldResolver resolver;
    for (const char* host : {"127.0.0.1", "192.168.0.10", "::1"}) {
        // The resolver is never released during the loop, so a lookup made by mistake would run
        // into the deadline instead of returning an address.
        const auto addresses = look_up_host(host, Clock::now() + 1s, nullptr, resolver.resolver());
        ASSERT_EQ(addresses.size(), 1u);
        EXPECT_EQ(addresses[0], QHostAddress(QString::fromLatin1(host)));
    }
    EXPECT_EQ(resolver.calls(), 0);
}

TEST(HostLookup, ANameThatCanNeverBeValidIsNotFoundWithoutALookup) {
    HeldResolver resolver;
    EXPECT_EQ(message_of<OsError>([&] {
                  // The two dots in a row leave an empty label, which no host name may have.
                  look_up_host("no-such-card..invalid", Clock::now() + 1s, nullptr,
                               resolver.resolver());
              }),
              "No se encontro el equipo");
    EXPECT_EQ(resolver.calls(), 0);
}

TEST(HostLookup, AResolverThatNeverAnswersIsGivenUpOnAtTheDeadline) {
    HeldResolver resolver;
    const auto start = Clock::now();
    EXPECT_EQ(message_of<TimeoutError>([&] {
                  look_up_host("card.example", start + 300ms, nullptr, resolver.resolver());
              }),
              "Tiempo de espera agotado al buscar el nombre del equipo");
    // The deadline is 300 ms after start: 10 ms of slack below it for clock rounding, 200 ms above
    // it for a busy machine.
    EXPECT_GE(seconds_since(start), 0.29);
    EXPECT_LT(seconds_since(start), 0.5);
    // One call shows that the resolver was really asked, and not asked again while waiting.
    EXPECT_EQ(resolver.calls(), 1);
}

TEST(HostLookup, AnAbortCutsALookupThatNeverAnswers) {
    HeldResolver resolver;
    RequestAbort abort;
    // Requested before the lookup starts, so the test needs no second thread. With the deadline 60
    // s away, only the abort can explain an end within 0.4 s.
    abort.request();
    const auto start = Clock::now();
    EXPECT_EQ(message_of<AbortedError>(
                  [&] { look_up_host("card.example", start + 60s, &abort, resolver.resolver()); }),
              "Solicitud cancelada");
    EXPECT_LT(seconds_since(start), 0.4);
}

struct AnswerCase {
    const char* name;
    HostLookupAnswer answer;
    std::string message;  // empty: the addresses are returned
};

class ResolverAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ResolverAnswer, BecomesTheAddressesOrASpanishFailure) {
    HeldResolver resolver;
    resolver.answer(GetParam().answer);
    // Released before the lookup, so the resolver answers at once and the 5 s deadline plays no
    // part.
    resolver.release();
    if (GetParam().message.empty()) {
        EXPECT_EQ(look_up_host("card.example", Clock::now() + 5s, nullptr, resolver.resolver()),
                  GetParam().answer.addresses);
    } else {
        EXPECT_EQ(message_of<OsError>([&] {
                      look_up_host("card.example", Clock::now() + 5s, nullptr, resolver.resolver());
                  }),
                  GetParam().message);
    }
}

// Carries a failure value beside its addresses: the Found case expects the addresses back, so the
// failure counts only when there are none. The comparison also fixes their order, IPv4 first here.
const HostLookupAnswer kFound{
    {QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress(QStringLiteral("::1"))},
    SystemFailure::host_not_found,
    ""};

// The two named failures have fixed messages, while SystemFailure::other passes the system's own
// text on behind a prefix.
INSTANTIATE_TEST_SUITE_P(Answers, ResolverAnswer,
                         ::testing::Values(AnswerCase{"Found", kFound, ""},
                                           AnswerCase{"NotFound",
                                                      {{}, SystemFailure::host_not_found, ""},
                                                      "No se encontro el equipo"},
                                           AnswerCase{"DnsUnavailable",
                                                      {{}, SystemFailure::lookup_unavailable, ""},
                                                      "No se pudo consultar el nombre del equipo"},
                                           AnswerCase{
                                               "SystemText",
                                               {{}, SystemFailure::other, "Unknown error -42"},
                                               "Error del sistema: Unknown error -42"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
