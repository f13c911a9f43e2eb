#include <windows.h>

#include "cli/wakeup.h"
#include "common/wait_time.h"

namespace velquor::cli {

namespace {

HANDLE event_of(const long long* handle) {
    return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(handle[0]));
}

}  // namespace

// An auto-reset event; console control handlers run on a thread of their own, where SetEvent is
// as safe as anywhere.
Wakeup::Wakeup() {
    const HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    handle_[0] = event == nullptr ? -1 : static_cast<long long>(reinterpret_cast<INT_PTR>(event));
}

Wakeup::~Wakeup() {
    if (handle_[0] != -1) {
        ::CloseHandle(event_of(handle_));
    }
}

void Wakeup::notify() noexcept {
    if (pending_.exchange(true)) {
        return;
    }
    if (handle_[0] != -1) {
        ::SetEvent(event_of(handle_));
    }
}

void Wakeup::wait(std::chrono::milliseconds limit) {
    if (handle_[0] == -1) {
        ::Sleep(5);
        return;
    }
    ::WaitForSingleObject(event_of(handle_), static_cast<DWORD>(wait_call_milliseconds(limit)));
    pending_.store(false);
}

}  // namespace velquor::cli
