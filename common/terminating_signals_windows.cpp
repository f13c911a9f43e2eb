#include "common/windows_api.h"

#include <atomic>
#include <csignal>
#include <thread>

#include "common/terminating_signals.h"

namespace velquor {

namespace {

std::atomic<void (*)(int)> installed{nullptr};

void raise_stop(int number) {
    if (const auto handler = installed.load()) {
        handler(number);
    }
}

// The process ends when this returns (a closed console) or once the session has ended; the
// program ends sooner on its own, once its final switch-off is done, and that ends this wait too.
void hold_back_the_end() {
    ::Sleep(SESSION_END_GRACE_MS);
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            raise_stop(SIGINT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            raise_stop(SIGTERM);
            hold_back_the_end();
            return TRUE;
        default:
            return FALSE;
    }
}

LRESULT CALLBACK on_session_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            raise_stop(SIGTERM);
            return TRUE;
        case WM_ENDSESSION:
            if (wparam != 0) {
                hold_back_the_end();
            }
            return 0;
        default:
            return ::DefWindowProcW(window, message, wparam, lparam);
    }
}

// A hidden top-level window (a message-only one hears no session messages) and its message loop.
void watch_the_session() {
    WNDCLASSW kind{};
    kind.lpfnWndProc = on_session_message;
    kind.hInstance = ::GetModuleHandleW(nullptr);
    kind.lpszClassName = L"VelquorSessionWatch";
    ::RegisterClassW(&kind);
    if (::CreateWindowExW(0, kind.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                          kind.hInstance, nullptr) == nullptr) {
        return;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
}

}  // namespace

void catch_terminating_signals(void (*handler)(int)) {
    const bool first = installed.exchange(handler) == nullptr;
    if (!first) {
        return;
    }
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    std::thread(watch_the_session).detach();
}

}  // namespace velquor
