// The RTU operations behind the tab's controls: the port list and the selections with their
// dialogs, and the starts of the relay walk, the manual relay control, the bus baud-rate change and
// the bus scan. Each start validates on the UI thread, packs an immutable settings record and hands
// it, with the shared port, the stop signal and the event channel, to a worker body of procedures/.
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/kit/number_texts.h"
#include "app/kit/record_files.h"
#include "app/kit/serial_component.h"
#include "app/kit/traffic_view.h"
#include "app/rtu/rtu_tab.h"
#include "app/widgets/bindings.h"
#include "procedures/log_texts.h"
#include "procedures/rtu_settings.h"
#include "procedures/rtu_validation.h"
#include "procedures/rtu_workers.h"
#include "procedures/scan_validation.h"
#include "procedures/scan_worker.h"
#include "procedures/unify_worker.h"
#include "rtu/frames.h"

namespace velquor::app {

namespace {

// Shared by the starts that must wait for these workers. The walk has no constant here because its
// text names the action it blocks, such as searching for cards or changing the baud.
const QString BAUD_CHANGE_BUSY_TEXT = QStringLiteral("Espere a que termine el cambio de baud.");
const QString MANUAL_BUSY_TEXT = QStringLiteral("Espere a que termine el comando manual.");
const QString SCAN_BUSY_TEXT = QStringLiteral("Espere a que termine la busqueda de tarjetas.");
const QString UNIFY_BUSY_TEXT =
    QStringLiteral("Espere a que termine el cambio del bus a una sola velocidad.");

// Another RTU worker on the shared port, and what the operation that must wait for it says.
struct OtherWorker {
    // Borrowed, not owned; it is looked at during the must_not_start call and not kept.
    const QThread* thread;
    QString busy_text;
};

// Whether an RTU operation must not start now: the window is closing, its own worker still runs (a
// second press does nothing), or another worker holds the port, which the first such one in
// `others` says in "Comunicacion ocupada".
bool must_not_start(TabHost& host, const QThread* own, std::initializer_list<OtherWorker> others) {
    // These two cases are silent, unlike a port held by another worker, which gets a dialog.
    if (host.closing() || host.worker_alive(own)) {
        return true;
    }
    // The order of the list decides the text: if two of the workers were alive, the dialog would
    // name the first and the second would not be mentioned.
    for (const OtherWorker& other : others) {
        if (host.worker_alive(other.thread)) {
            host.show_info(QStringLiteral("Comunicacion ocupada"), other.busy_text);
            return true;
        }
    }
    return false;
}

}  // namespace

// Rebuilds the port list and keeps the chosen port if it is still there. Otherwise it takes the
// first entry, or an empty text when there is no port.
void RtuTab::refresh_ports() {
    if (!host_.options().serial_available) {
        port_combo->clear();
        status_var.set(missing_serial_component_status());
        return;
    }
    // Read before the list is refilled, since set_choices is given port_var and may change it.
    const QString remembered = port_var.get();
    // list_ports may be unset, and calling an empty std::function throws; an unset one counts as
    // no ports found.
    std::vector<std::string> names =
        host_.options().list_ports ? host_.options().list_ports() : std::vector<std::string>{};
    // Plain character order: COM10 before COM3.
    std::sort(names.begin(), names.end());
    // The port named on the command line comes first, once, so it is the one chosen at start.
    if (const std::string& given = host_.options().given_port; !given.empty()) {
        // With COM10, COM3 and COM7 found and COM3 given, the list becomes COM3, COM10, COM7. A
        // given port that was not found is put in as well, so it can be chosen anyway.
        std::erase(names, given);
        names.insert(names.begin(), given);
    }
    QStringList choices;
    for (const std::string& name : names) {
        choices << QString::fromStdString(name);
    }
    set_choices(port_combo, choices, port_var);
    // The remembered port wins over the one from the command line, so a refresh does not undo the
    // technician's choice. The front entry counts only when the remembered one is gone or was
    // never set.
    if (choices.contains(remembered)) {
        port_var.set(remembered);
    } else {
        port_var.set(choices.isEmpty() ? QString() : choices.front());
    }
    if (choices.isEmpty()) {
        status_var.set(QStringLiteral("No se encontraron puertos seriales"));
    } else {
        status_var.set(QStringLiteral("Listo: RS485 a %1 baudios, 8E1").arg(baud_var.get()));
    }
}

// Only reports the choice. The port is not touched here: the next operation reads baud_var through
// _line_input().
void RtuTab::_on_baud_selected() {
    status_var.set(
        QStringLiteral("RS485 seleccionado: %1 baudios, 8E1; se aplicara en el siguiente comando.")
            .arg(baud_var.get()));
}

// The starts call this before they check their settings, so a missing serial component is reported
// first and alone.
bool RtuTab::_serial_component_present() {
    if (!host_.options().serial_available) {
        host_.show_error(QStringLiteral("Falta el componente de puerto serie"),
                         missing_serial_component_text());
        return false;
    }
    return true;
}

// Hands over the raw texts of the port and rate; they are checked and converted by the validation
// each start calls.
RtuLineInput RtuTab::_line_input() const {
    return {port_var.get().toStdString(), baud_var.get().toStdString()};
}

// Goes through all CARD_COUNT rows and not just the visible ones. What leaves a hidden row out is
// its variable being false, not its being hidden. The index is zero-based and travels with the ID
// text.
std::vector<CardIdText> RtuTab::_enabled_rows() const {
    std::vector<CardIdText> rows;
    for (int index = 0; index < CARD_COUNT; ++index) {
        if (card_enabled_vars[index].get()) {
            rows.push_back({index, card_id_vars[index].get().toStdString()});
        }
    }
    return rows;
}

// Shows the failure and returns nullopt, which converts to an empty std::optional of whatever
// settings type the caller was to return.
std::nullopt_t RtuTab::_refused(const ValidationFailure& failure) {
    host_.show_error(QString::fromStdString(failure.title), QString::fromStdString(failure.text));
    return std::nullopt;
}

// ---- Relay walk

std::optional<SequenceSettings> RtuTab::_sequence_settings() {
    if (!_serial_component_present()) {
        return std::nullopt;
    }
    // The walk's settings and its card list are validated together; a refusal comes back as an
    // empty optional, and start_sequence then leaves before changing anything.
    return _accepted(rtu_sequence_settings(
        {_line_input(), pause_var.get().toStdString(), repeat_var.get(), turn_off_var.get()},
        check_sequence_cards(_enabled_rows())));
}

// Validates first and changes state afterwards, so a refused start leaves the counters, the last
// report and the stop signal as they were.
void RtuTab::start_sequence() {
    if (must_not_start(host_, sequence_thread,
                       {{baud_change_thread, BAUD_CHANGE_BUSY_TEXT},
                        {manual_thread, MANUAL_BUSY_TEXT},
                        {scan_thread, SCAN_BUSY_TEXT},
                        {unify_thread, UNIFY_BUSY_TEXT}})) {
        return;
    }
    auto settings = _sequence_settings();
    if (!settings) {
        return;
    }
    // The signal is shared with the scan and the unify, and an earlier stop leaves it set. Without
    // this the new walk would find a stop already requested.
    host_.stop_event().clear();
    requests_var.set(QStringLiteral("0"));
    cycles_var.set(QStringLiteral("0"));
    errors_var.set(QStringLiteral("0"));
    current_var.set(QStringLiteral("Conectando..."));
    // The value goes back to 0 before the maximum changes, so a new maximum smaller than the last
    // walk's never falls below the value shown.
    progress->setValue(0);
    // One step per relay of each card: three cards with eight relays make 24.
    progress->setMaximum(static_cast<int>(settings->cards.size()) * RELAY_COUNT);
    // Raised before the worker starts, because _rtu_idle() and the manual commands go by this
    // flag.
    sequence_running = true;
    // What the tab keeps of the settings, and the log entry below, must be taken before the
    // worker's capture moves the record out.
    walk_port_ = QString::fromStdString(settings->port);
    // The report is of this walk from now on; the last one's goes.
    walk_settings_ = *settings;
    walk_report_.reset();
    _set_sequence_controls(true);
    _append_log(QString::fromStdString(sequence_started_entry(*settings)));
    // The settings move into the worker, so later edits in the tab cannot reach it. The port, the
    // stop signal and the event channel are captured by reference and must outlive the thread.
    host_.start_worker(sequence_thread, [&serial = host_.serial(), &stop = host_.stop_event(),
                                         &events = host_.events(), s = std::move(*settings)] {
        sequence_worker(s, serial, stop, events);
    });
}

// Repeats the button's own rule, so a call during a walk or without a report does nothing.
void RtuTab::save_walk_report() {
    if (sequence_running || !walk_report_) {
        return;
    }
    // The report as it is now: the pump keeps applying events while the file dialog is open.
    const WalkReport report = *walk_report_;
    // An empty result leaves the status line and the log as they were.
    if (const auto saved = save_report(host_, report)) {
        const QString text = report_saved_text(*saved, report);
        status_var.set(text);
        _append_log(text);
    }
}

void RtuTab::save_rtu_log() {
    _save_pane(*log, QStringLiteral("rtu"));
}

void RtuTab::save_rtu_traffic() {
    _save_pane(*traffic_view->pane, QStringLiteral("rtu-trafico"));
}

// Common to both panes. The entry goes to the RTU log even when the traffic was saved, and it is
// added after the save, so a saved RTU log does not hold the entry about its own saving.
void RtuTab::_save_pane(const LogPane& pane, const QString& word) {
    if (const auto saved = save_log(host_, pane, word)) {
        const QString text = log_saved_text(*saved);
        status_var.set(text);
        _append_log(text);
    }
}

// Only asks: the worker ends when it sees the signal, and sequence_running is not lowered here.
// The button goes off so that the request is made once.
void RtuTab::stop_sequence() {
    host_.stop_event().set();
    status_var.set(QStringLiteral("Deteniendo secuencia..."));
    stop_button->setEnabled(false);
}

// ---- Manual relay control

void RtuTab::toggle_manual_relay(int index, int bit) {
    // Flips one bit of the row's mask and sends the whole mask. With mask 5 (K1 and K3 on), bit 1
    // gives 7 and switches K2 on; from 7 the same bit gives 5 again. The new mask is not stored
    // here.
    _start_manual_command(index, card_masks[index] ^ (1 << bit));
}

void RtuTab::manual_all_off(int index) {
    _start_manual_command(index, 0);
}

// Sends one mask to the card of a row. The ID is read from the row whether or not its box is
// checked, so a card left out of the walk can still be driven by hand.
void RtuTab::_start_manual_command(int index, int mask) {
    // Refused without a dialog, unlike the starts that use must_not_start. Running flags and live
    // threads are both asked, so either is enough to hold a command back.
    if (host_.closing() || sequence_running || baud_change_running || scan_running ||
        unify_running || host_.worker_alive(manual_thread) || host_.worker_alive(scan_thread) ||
        host_.worker_alive(unify_thread)) {
        return;
    }
    if (!_serial_component_present()) {
        return;
    }
    // The row number is passed as index + 1, matching the number used in the status text below.
    const auto settings = _accepted(rtu_manual_settings(
        _line_input(), check_card_id(card_id_vars[index].get().toStdString(), index + 1)));
    if (!settings) {
        return;
    }
    // There is no running flag for a manual command: while it runs, the locked buttons and the
    // live manual_thread are what keep other operations away.
    _set_manual_controls(false);
    status_var.set(QStringLiteral("Enviando control manual a tarjeta %1, ID %2...")
                       .arg(index + 1)
                       .arg(settings->slave_id));
    // The worker gets the row's index along with the slave ID, and no stop signal: once started, a
    // manual command runs to its end.
    host_.start_worker(manual_thread, [&serial = host_.serial(), &events = host_.events(),
                                       s = *settings, index, mask] {
        manual_worker(serial, events, s.port, s.baud_rate, index, s.slave_id, mask);
    });
}

// ---- Bus baud-rate change

void RtuTab::start_baud_change() {
    // The baud change runs alone on the port; each other RTU worker is listed here with the text
    // that explains the wait.
    if (must_not_start(
            host_, baud_change_thread,
            {{sequence_thread, QStringLiteral("Detenga la secuencia antes de cambiar el baud.")},
             {manual_thread, MANUAL_BUSY_TEXT},
             {scan_thread, SCAN_BUSY_TEXT},
             {unify_thread, UNIFY_BUSY_TEXT}})) {
        return;
    }
    if (!_serial_component_present()) {
        return;
    }
    auto settings =
        _accepted(baud_change_settings({_line_input(), target_baud_var.get().toStdString()},
                                       check_baud_change_cards(_enabled_rows())));
    if (!settings) {
        return;
    }
    // Copied out because the record is moved into the worker at the end, while the texts in
    // between still need the rates.
    const int current = settings->current_baud_rate;
    const int target = settings->target_baud_rate;
    const QString ids = QString::fromStdString(velquor::join_ids(settings->cards));
    // With both rates equal, say 9600 and 9600, the question is skipped but the worker is still
    // started with the same two rates.
    if (current != target) {
        const auto question = baud_change_question(current, target, settings->cards);
        if (!host_.ask_yes_no(QString::fromUtf8(BAUD_CHANGE_QUESTION_TITLE),
                              QString::fromStdString(question))) {
            return;
        }
    }
    // Nothing has been changed before this point, so answering no to the question leaves the tab
    // untouched.
    baud_change_running = true;
    baud_change_status_var.set(
        QStringLiteral("Comprobando IDs %1 a %2 baudios...").arg(ids).arg(current));
    status_var.set(QStringLiteral("Preparando cambio de baud del bus RS485..."));
    _set_baud_change_controls(true);
    _append_log(
        QString::fromStdString(baud_change_requested_entry(current, target, settings->cards)));
    // No stop signal is captured, in keeping with the disabled stop button.
    host_.start_worker(baud_change_thread, [&serial = host_.serial(), &events = host_.events(),
                                            s = std::move(*settings)] {
        baud_change_worker(serial, events, s.port, s.current_baud_rate, s.target_baud_rate,
                           s.cards);
    });
}

// ---- Bus scan

std::optional<ScanSettings> RtuTab::_scan_settings() {
    if (!_serial_component_present()) {
        return std::nullopt;
    }
    // The scan starts at the rate the tab's commands use: that costs no rate change, and the cards
    // the technician already talks to answer first.
    const auto line = _accepted(rtu_line(_line_input()));
    if (!line) {
        return std::nullopt;
    }
    const std::vector<int> every_rate(rtu::RS485_BAUD_RATES.begin(), rtu::RS485_BAUD_RATES.end());
    // The IDs come from scan_ids_ and not from the rows, so the scan can find cards the table does
    // not list.
    return ScanSettings{line->port, scan_baud_order(line->baud_rate, every_rate), scan_ids_,
                        std::chrono::milliseconds(scan_margin_ms_), false};
}

// Takes the shared port, stop signal and progress bar in the same order as the walk, but its
// events go through a channel of their own, scan_events().
void RtuTab::start_scan() {
    if (must_not_start(
            host_, scan_thread,
            {{sequence_thread, QStringLiteral("Detenga la secuencia antes de buscar tarjetas.")},
             {baud_change_thread, BAUD_CHANGE_BUSY_TEXT},
             {manual_thread, MANUAL_BUSY_TEXT},
             {unify_thread, UNIFY_BUSY_TEXT}})) {
        return;
    }
    auto settings = _scan_settings();
    if (!settings) {
        return;
    }
    host_.stop_event().clear();
    scan_running = true;
    progress->setValue(0);
    // One step for each pair of rate and ID: four rates and 31 IDs would make 124.
    progress->setMaximum(
        static_cast<int>(settings->baud_rates.size() * settings->slave_ids.size()));
    status_var.set(QStringLiteral("Buscando tarjetas en el bus RS485..."));
    _set_sequence_controls(true);
    _append_log(QString::fromStdString(scan_started_entry(*settings)));
    host_.start_worker(scan_thread, [&serial = host_.serial(), &stop = host_.stop_event(),
                                     &events = host_.scan_events(), s = std::move(*settings)] {
        scan_worker(s, serial, stop, events);
    });
}

// Leaves early when no scan runs, since setting the shared signal then would reach whichever
// worker is using it.
void RtuTab::stop_scan() {
    if (!scan_running) {
        return;
    }
    // The scan shares the walk's stop signal: the two never run together, and the close request
    // sets it for both.
    host_.stop_event().set();
    status_var.set(QStringLiteral("Deteniendo busqueda..."));
    stop_button->setEnabled(false);
}

namespace {

// "ID 2 a 9600 bit/s, ID 5 a 19200 bit/s".
QString ids_at_rates(const std::vector<ev::ScanCard>& cards) {
    QStringList parts;
    for (const ev::ScanCard& card : cards) {
        parts << QStringLiteral("ID %1 a %2 bit/s").arg(card.slave_id).arg(card.baud_rate);
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// Turns a scan's answers into table rows after asking, then offers to bring a mixed bus to one
// rate. The list is taken by value because it is sorted and cut here; a set `partial` puts its
// text and a warning before the question.
void RtuTab::_offer_found_cards(std::vector<ev::ScanCard> cards, std::optional<QString> partial) {
    // The rows belong to whatever RTU worker started since the scan ended.
    const auto rows_are_free = [this] { return _rtu_idle(); };
    // Asked here and again after the dialog, because events go on being handled while the dialog
    // is open and a worker may start meanwhile.
    if (!rows_are_free()) {
        return;
    }
    // Made from the full list, before second answers of an ID are dropped and the list is cut to
    // the table's size.
    const std::vector<UnifyCard> found_cards = unify_cards(cards);
    // One row per ID, in ID order; a second answer of the same ID (at another rate) gets none.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const auto& a, const auto& b) { return a.slave_id < b.slave_id; });
    // std::unique removes neighbours only, hence the sort, and the stable sort keeps the order of
    // arrival within an ID. Answers 5 at 19200, 2 at 9600, 5 at 9600 leave 2 at 9600 and 5 at
    // 19200.
    cards.erase(std::unique(cards.begin(), cards.end(),
                            [](const auto& a, const auto& b) { return a.slave_id == b.slave_id; }),
                cards.end());
    // The table has CARD_COUNT rows; with more cards than that, the lowest IDs stay.
    cards.resize(std::min<std::size_t>(cards.size(), CARD_COUNT));
    if (cards.empty()) {
        return;
    }
    std::vector<int> ids;
    for (const ev::ScanCard& card : cards) {
        ids.push_back(card.slave_id);
    }
    const int rate = cards.front().baud_rate;
    // Judged on the rows that are left, so a dropped second answer does not make the bus count as
    // mixed.
    const bool one_rate = std::all_of(cards.begin(), cards.end(),
                                      [rate](const auto& card) { return card.baud_rate == rate; });
    const int count = static_cast<int>(cards.size());
    const QString found = count == 1 ? QStringLiteral("Se encontro 1 tarjeta")
                                     : QStringLiteral("Se encontraron %1 tarjetas").arg(count);
    const QString id_list =
        (count == 1 ? QStringLiteral("ID ") : QStringLiteral("IDs ")) + join_ids(ids);
    QString question;
    if (one_rate) {
        question = QStringLiteral(
                       "%1 a %2 bit/s: %3.\n\n\u00BFReemplazar las filas de la tabla "
                       "por estas tarjetas, marcadas, y seleccionar %2 baudios en "
                       "\"Baud RS485:\"?")
                       .arg(found)
                       .arg(rate)
                       .arg(id_list);
    } else {
        question = QStringLiteral(
                       "%1 a distintas velocidades: %2.\n\n\u00BFReemplazar las filas "
                       "de la tabla por estas tarjetas, marcadas? El baud "
                       "seleccionado no cambia.")
                       .arg(found, ids_at_rates(cards));
    }
    if (partial) {
        question.prepend(
            QStringLiteral("%1: el resultado es parcial; puede haber mas tarjetas.\n\n")
                .arg(*partial));
    }
    // Cards at several rates: on either answer, the next question offers to bring them to one.
    const auto offer_one_rate = [this, one_rate, &found_cards] {
        // Idle is asked again because a dialog has been open since the last check. The captured
        // reference to found_cards is good only during this call; _unify takes its own copy.
        if (!one_rate && _rtu_idle()) {
            _unify(found_cards);
        }
    };
    // Without a yes the rows, their masks and scanned_cards_ stay as they were, and the found
    // cards go straight to the next question.
    if (!host_.ask_yes_no(QStringLiteral("Tarjetas encontradas"), question) || !rows_are_free()) {
        offer_one_rate();
        return;
    }

    // A row that keeps its ID keeps the mask its card confirmed; any other starts from none.
    std::vector<int> kept_ids;
    // Read before the rows are changed below. A text that is no number becomes 0 and so matches no
    // card.
    for (int index = 0; index < visible_card_count; ++index) {
        kept_ids.push_back(card_id_vars[index].get().trimmed().toInt());
    }
    _show_card_rows(count);
    for (int index = 0; index < count; ++index) {
        // Compared by position: with rows 1, 2 and found cards 1, 3, the first row keeps its mask
        // and the second starts from 0. The size check covers rows beyond those that were visible
        // before.
        const bool same_card =
            index < static_cast<int>(kept_ids.size()) && kept_ids[index] == ids[index];
        // Setting the ID also fires the watch that updates the tips, still with the old rates; the
        // call to _show_scan_rates after the loop puts them right.
        card_id_vars[index].set(QString::number(ids[index]));
        card_enabled_vars[index].set(true);
        if (!same_card) {
            card_masks[index] = 0;
        }
        _refresh_card_buttons(index);
    }
    // On a mixed-rate bus the line's rate is not every row's: each row tells its own.
    scan_rates_ = {};
    if (!one_rate) {
        // The ID is stored beside its rate so that the tip can tell whether the row still names
        // the card that answered. On a one-rate bus the entries stay empty and no tip is shown.
        for (int index = 0; index < count; ++index) {
            scan_rates_[index] = {cards[index].slave_id, cards[index].baud_rate};
        }
    }
    // Names the bus the rates belong to, for example "COM3 9600". It must be set before
    // _show_scan_rates, which would otherwise see another bus and drop the rates just stored.
    scan_rates_bus_ = port_var.get() + QLatin1Char(' ') + baud_var.get();
    _show_scan_rates();
    QString done = QStringLiteral("Tarjetas en la tabla: %1.").arg(id_list);
    if (one_rate) {
        // The watch on baud_var now finds another bus name if the rate differs, but with one rate
        // there are no stored rates to lose.
        baud_var.set(QString::number(rate));
        done = QStringLiteral("Tarjetas en la tabla: %1; RS485 a %2 baudios, 8E1.")
                   .arg(id_list)
                   .arg(rate);
    }
    status_var.set(done);
    _append_log(done);
    // Stored before the controls are refreshed, because the unify button is enabled from this
    // list.
    scanned_cards_ = found_cards;
    _set_manual_controls(true);
    offer_one_rate();
}

// Four operations are known by their flags and the manual command by its thread, as it has no
// flag. A new RTU worker has to be added here, or a dialog's second check would miss it.
bool RtuTab::_rtu_idle() const {
    return !host_.closing() && !sequence_running && !baud_change_running && !scan_running &&
           !unify_running && !host_.worker_alive(manual_thread);
}

// ---- One rate for the whole bus

void RtuTab::start_unify() {
    if (scanned_cards_.empty()) {
        return;
    }
    // Passed by value, so a later change of scanned_cards_ cannot alter the list while the
    // question is open.
    _unify(scanned_cards_);
}

// Reached from the button and from the end of a scan's dialogs. It checks and asks before it
// changes anything, then starts the worker that brings the listed cards to the target rate.
void RtuTab::_unify(std::vector<UnifyCard> cards) {
    if (must_not_start(
            host_, unify_thread,
            {{sequence_thread, QStringLiteral("Detenga la secuencia antes de cambiar el baud.")},
             {baud_change_thread, BAUD_CHANGE_BUSY_TEXT},
             {manual_thread, MANUAL_BUSY_TEXT},
             {scan_thread, SCAN_BUSY_TEXT}})) {
        return;
    }
    if (!_serial_component_present()) {
        return;
    }
    // The whole line is checked, but only its port is used: the rate to reach comes from
    // target_baud_var.
    const auto line = _accepted(rtu_line(_line_input()));
    if (!line) {
        return;
    }
    // The list holds only bus rates; a text that is none is refused by the record.
    auto settings =
        _accepted(unify_settings(line->port, target_baud_var.get().trimmed().toInt(), cards));
    if (!settings) {
        return;
    }
    const QString title = QString::fromStdString(unify_title(settings->target_baud));
    // The second check runs only after a yes. It catches a worker started, or a close requested,
    // while the question was open.
    if (!host_.ask_yes_no(title, QString::fromStdString(unify_question(*settings))) ||
        !_rtu_idle()) {
        return;
    }
    host_.stop_event().clear();
    unify_running = true;
    status_var.set(title + QStringLiteral("..."));
    _set_sequence_controls(true);
    _append_log(QString::fromStdString(unify_started_entry(*settings)));
    // Two channels are handed over, the common events and the unify's own, next to the shared stop
    // signal.
    host_.start_worker(
        unify_thread,
        [&serial = host_.serial(), &stop = host_.stop_event(), &events = host_.events(),
         &unify_events = host_.unify_events(),
         s = std::move(*settings)] { unify_worker(s, serial, stop, events, unify_events); });
}

void RtuTab::stop_unify() {
    if (!unify_running) {
        return;
    }
    // Between two groups: a group's own change is never cut in the middle.
    host_.stop_event().set();
    status_var.set(QStringLiteral("Deteniendo tras el grupo en curso..."));
    stop_button->setEnabled(false);
}

// Runs after a scan's rows are written and whenever the port, the line's rate or a row's ID
// changes, and sets or clears the tip of the visible rows.
void RtuTab::_show_scan_rates() {
    // Dropped for good: after a scan stored under "COM3 9600", choosing 19200 clears the rates,
    // and going back to 9600 does not bring them back.
    if (port_var.get() + QLatin1Char(' ') + baud_var.get() != scan_rates_bus_) {
        scan_rates_ = {};
    }
    for (int index = 0; index < visible_card_count; ++index) {
        const auto [id, rate] = scan_rates_[index];
        // A rate of 0 means nothing is stored for the row. Otherwise the ID must still match: a
        // row scanned as ID 5 and edited to 6 gets an empty text, which removes the tip.
        const QString tip = rate != 0 && card_id_vars[index].get().trimmed().toInt() == id
                                ? QStringLiteral(
                                      "La tarjeta ID %1 respondio a la busqueda a %2 "
                                      "bit/s; las de otra velocidad no responden "
                                      "al baud elegido.")
                                      .arg(id)
                                      .arg(rate)
                                : QString();
        // The tip goes on the first three columns, those headed "Sec.", "Tarjeta" and "ID", and
        // not on the relay buttons.
        for (int column : {0, 1, 2}) {
            card_row_widgets[index][column]->setToolTip(tip);
        }
    }
}

}  // namespace velquor::app
