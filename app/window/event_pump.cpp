// The event pump, the logs' writing, the worker bookkeeping and the orderly shutdown. Workers
// only ever post events; the pump hands each to the tab it belongs to, which turns it into texts,
// counters, painted relays and re-enabled controls.
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QThread>
#include <QTime>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/widgets/log_pane.h"
#include "app/window/communication_tester_app.h"
#include "app/window/dialogs.h"
#include "app/window/event_coalescing.h"

namespace velquor::app {

namespace {

constexpr int PUMP_INTERVAL_MS = 50;
constexpr int LOG_MAX_LINES = 500;
constexpr int LOG_TRIM_LINES = 100;

bool alive(const QThread* handle) {
    return handle != nullptr && handle->isRunning();
}

}  // namespace

// Each kind of event belongs to exactly one tab: the one whose `apply` takes it.
template <typename Tab, typename E>
concept applies = requires(Tab& tab, const E& event) {
    tab.apply(event);
};

template <typename E, typename Tabs>
struct count_tabs_applying;
template <typename E, typename... Tab>
struct count_tabs_applying<E, std::tuple<Tab...>>
    : std::integral_constant<int, (int(applies<Tab, E>) + ...)> {};
template <typename E>
constexpr int tabs_applying = count_tabs_applying<E, CommunicationTesterApp::Tabs>::value;

template <typename Variant>
struct each_kind_has_one_tab;
template <typename... E>
struct each_kind_has_one_tab<std::variant<E...>>
    : std::bool_constant<((tabs_applying<E> == 1) && ...)> {};
static_assert(each_kind_has_one_tab<Event>::value,
              "every event kind needs exactly one tab that applies it");
static_assert(each_kind_has_one_tab<ScanEvent>::value,
              "every kind of the bus scan's events needs exactly one tab that applies it");
static_assert(each_kind_has_one_tab<UnifyEvent>::value,
              "every kind of the one-rate move's events needs exactly one tab that applies it");
static_assert(each_kind_has_one_tab<InputWatchEvent>::value,
              "every kind of the input watch's events needs exactly one tab that applies it");

template <typename E>
void CommunicationTesterApp::_dispatch(const E& event) {
    std::apply(
        [&event](auto&... tab) {
            const auto offer = [&event](auto& one) {
                if constexpr (applies<std::remove_reference_t<decltype(one)>, E>) {
                    one.apply(event);
                }
            };
            (offer(tab), ...);
        },
        tabs_);
}

void CommunicationTesterApp::_process_events() {
    QElapsedTimer pass_clock;
    pass_clock.start();
    // Only what was queued when the pass began: a worker that posts faster than the window can
    // show would otherwise keep the pass going, and clicks, Stop and the close request would
    // wait for it. Of the events that overwrite the same state only the last is applied; log
    // lines, cycles and finish events all are, in order, and each pane takes its lines at once.
    //
    // The bus scan has a channel of its own, taken first: whatever its worker posted to the other
    // channel before (the port's texts) is then in this pass too, and applied before the scan's
    // own events, so the scan's last word is not overwritten by an older one in the next pass.
    // The one-rate move and the input watch have channels of their own too, taken the same way.
    const std::deque<ScanEvent> scan_pass = scan_events.take_all();
    const std::deque<UnifyEvent> unify_pass = unify_events.take_all();
    const std::deque<InputWatchEvent> watch_pass = input_watch_events.take_all();
    const std::deque<Event> pass = events.take_all();
    const std::vector<bool> apply = events_to_apply(pass);
    std::int64_t applied = 0;
    collecting_log_lines_ = true;
    for (std::size_t i = 0; i < pass.size(); ++i) {
        if (apply[i]) {
            std::visit([this](const auto& e) { _dispatch(e); }, pass[i]);
            ++applied;
        }
    }
    // A scan posts one probe per reply wait, a few dozen a second at most: each one is shown.
    for (const ScanEvent& event : scan_pass) {
        std::visit([this](const auto& e) { _dispatch(e); }, event);
        ++applied;
    }
    for (const UnifyEvent& event : unify_pass) {
        std::visit([this](const auto& e) { _dispatch(e); }, event);
        ++applied;
    }
    // One read per interval of at least 100 ms: each one is shown.
    for (const InputWatchEvent& event : watch_pass) {
        std::visit([this](const auto& e) { _dispatch(e); }, event);
        ++applied;
    }
    collecting_log_lines_ = false;
    for (auto& [pane, entries] : pending_log_lines_) {
        _write_to_pane(pane, entries);
    }
    pending_log_lines_.clear();
    // The traffic views after the logs: a pass's frames in one batch each, nothing while closed.
    rtu_traffic.take_pass();
    ethernet_traffic.take_pass();

    const auto taken = static_cast<std::int64_t>(pass.size() + scan_pass.size() +
                                                 unify_pass.size() + watch_pass.size());
    ++pump_stats_.passes;
    pump_stats_.events_taken += taken;
    pump_stats_.events_applied += applied;
    pump_stats_.largest_pass_events = std::max(pump_stats_.largest_pass_events, taken);
    pump_stats_.longest_pass_ns =
        std::max<std::int64_t>(pump_stats_.longest_pass_ns, pass_clock.nsecsElapsed());
    // A worker may post its last events after this pass took the queue and still end before the
    // check below; the window goes away only once those were applied too, by one more pass.
    if (closing && !_any_worker_alive() && events.empty() && scan_events.empty() &&
        unify_events.empty() && input_watch_events.empty()) {
        // This pass may run inside the event loop of a dialog or menu the technician opened on
        // the way out ("Guardar registro…"); deleted from here, the window would take that
        // dialog or menu with it while its loop still runs. It goes at a pass after that loop
        // has returned. After a signal nobody may be there to answer: the close cancels it.
        if (open_dialog_or_menu() != nullptr) {
            if (closing_by_signal_) {
                cancel_open_dialogs_and_menus();
            }
            pump_timer_.start(PUMP_INTERVAL_MS);
            return;
        }
        // The port is let go first: a warning may wait for a person, and the port must not stay
        // held meanwhile.
        try {
            auto lease = serial.lock();
            lease.close();
        } catch (const std::exception&) {
            // The port is forgotten either way and the window is going away: nobody is left
            // to tell.
        }
        _warn_of_unconfirmed_switch_off();
        window_released_ = true;
        root->removeEventFilter(this);
        root->hide();
        root->deleteLater();
        return;
    }
    pump_timer_.start(PUMP_INTERVAL_MS);
}

void CommunicationTesterApp::_start_worker(QThread*& handle, std::function<void()> body) {
    // The previous worker of this kind has ended (starts refuse while one is alive), so its thread
    // object can go; the new one belongs to this object, which waits for it before going away.
    if (handle != nullptr && handle->parent() == this) {
        handle->wait();
        _worker_alive(handle);
        worker_finished_.erase(handle);
        delete handle;
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    handle = QThread::create([body = std::move(body), finished] {
        body();
        finished->store(true, std::memory_order_release);
    });
    worker_finished_[handle] = std::move(finished);
    handle->setParent(this);
    handle->start();
}

bool CommunicationTesterApp::_worker_alive(const QThread* handle) const {
    if (alive(handle)) {
        return true;
    }
    if (const auto it = worker_finished_.find(handle); it != worker_finished_.end()) {
        it->second->load(std::memory_order_acquire);
    }
    return false;
}

bool CommunicationTesterApp::_any_worker_alive() const {
    for (const Tab* tab : tab_list_) {
        for (const QThread* handle : tab->worker_handles()) {
            if (_worker_alive(handle)) {
                return true;
            }
        }
    }
    return false;
}

void CommunicationTesterApp::_append_to_pane(LogPane* pane, const QString& text) {
    if (pane == nullptr) {
        return;
    }
    QString entry = QStringLiteral("[%1] %2\n")
                        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text);
    if (!collecting_log_lines_) {
        _write_to_pane(pane, entry);
        return;
    }
    for (auto& [waiting_pane, entries] : pending_log_lines_) {
        if (waiting_pane == pane) {
            entries += entry;
            return;
        }
    }
    pending_log_lines_.emplace_back(pane, std::move(entry));
}

void CommunicationTesterApp::_write_to_pane(LogPane* pane, QString entries) {
    // Lines are counted as line breaks plus one, so the trim starts once 500 lines are finished;
    // past 500 the oldest go a hundred at a time, as often as needed. The trim counts lines, not
    // entries: the first line of a two-line entry may go alone.
    QTextDocument* document = pane->document();
    const int kept_lines = document->blockCount() - 1;
    const int lines = kept_lines + 1 + static_cast<int>(entries.count(QLatin1Char('\n')));
    const int trim = lines > LOG_MAX_LINES ? (lines - LOG_MAX_LINES + LOG_TRIM_LINES - 1) /
                                                 LOG_TRIM_LINES * LOG_TRIM_LINES
                                           : 0;
    // The pane stays read-only for the user; the program writes through a cursor of its own.
    QTextCursor cursor(document);
    if (trim >= kept_lines) {
        // Every line shown now goes, and the oldest new ones too: they are never written.
        qsizetype from = 0;
        for (int skip = trim - kept_lines; skip > 0; --skip) {
            from = entries.indexOf(QLatin1Char('\n'), from) + 1;
        }
        cursor.select(QTextCursor::Document);
        cursor.insertText(entries.mid(from));
    } else {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(entries);
        if (trim > 0) {
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, trim);
            cursor.removeSelectedText();
        }
    }
    // A saved copy of the log says how much of it is gone.
    pane->count_dropped_lines(trim);
    QScrollBar* bar = pane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CommunicationTesterApp::_warn_of_unconfirmed_switch_off() {
    QStringList cards;
    for (const Tab* tab : tab_list_) {
        if (const auto line = tab->unconfirmed_switch_off_at_close()) {
            cards << *line;
        }
    }
    if (cards.isEmpty()) {
        return;
    }
    const QString title = QStringLiteral("Apagado final sin confirmar");
    const QString text = QStringLiteral(
                             "No se pudo confirmar el apagado final antes de cerrar. Pueden "
                             "haber quedado relevadores encendidos en:\n\n%1\n\nRevise las "
                             "tarjetas.")
                             .arg(cards.join(QLatin1Char('\n')));
    if (closing_by_signal_) {
        const QByteArray line = (title + QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
        std::fflush(stderr);
        return;
    }
    _show_warning(title, text);
}

void CommunicationTesterApp::_on_close_by_signal() {
    closing_by_signal_ = true;
    _on_close();
}

void CommunicationTesterApp::_on_close() {
    closing = true;
    stop_event.set();
    tcp_stop_event.set();
    close_abort.request();
    for (Tab* tab : tab_list_) {
        tab->on_close_request();
    }
}

}  // namespace velquor::app
