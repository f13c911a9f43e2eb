// The RTU operations behind the tab's controls: the port list and the selections with their
// dialogs, and the starts of the relay walk, the manual relay control and the bus baud-rate change.
// Each start validates on the UI thread, packs an immutable settings record and hands it, with the
// shared port, the stop signal and the event channel, to a worker body of procedures/.
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/bindings.h"
#include "app/rtu_tab.h"
#include "app/serial_component.h"
#include "procedures/log_texts.h"
#include "procedures/rtu_settings.h"
#include "procedures/rtu_validation.h"
#include "procedures/rtu_workers.h"
#include "rtu/frames.h"

namespace velquor::app {

// Rebuilds the port list and settles port_var on one of its entries. Without the serial component
// the list is emptied but port_var keeps its text, and _selected_port then refuses it.
void RtuTab::refresh_ports() {
    if (!host_.options().serial_available) {
        port_combo->clear();
        status_var.set(missing_serial_component_status());
        return;
    }
    const QString remembered = port_var.get();
    std::vector<std::string> names =
        host_.options().list_ports ? host_.options().list_ports() : std::vector<std::string>{};
    // Plain character order: COM10 before COM3.
    std::sort(names.begin(), names.end());
    // The port named on the command line comes first, once, so it is the one chosen at start.
    if (const std::string& given = host_.options().given_port; !given.empty()) {
        // Erasing before inserting keeps the given port from appearing twice, and adds it even
        // when it was not listed: COM10, COM3 with COM3 given becomes COM3, COM10.
        std::erase(names, given);
        names.insert(names.begin(), given);
    }
    QStringList choices;
    for (const std::string& name : names) {
        choices << QString::fromStdString(name);
    }
    set_choices(port_combo, choices, port_var);
    // The earlier choice wins while it is still listed, even over the command-line port at the
    // front. Otherwise the first entry is taken, or an empty text when there are no ports.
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

void RtuTab::_on_baud_selected() {
    status_var.set(
        QStringLiteral("RS485 seleccionado: %1 baudios, 8E1; se aplicara en el siguiente comando.")
            .arg(baud_var.get()));
}

// An empty result means the user has already seen the reason in a dialog, so callers simply
// return. The same holds for the other selections, which report through _refused.
std::optional<QString> RtuTab::_selected_port() {
    if (!host_.options().serial_available) {
        host_.show_error(QStringLiteral("Falta el componente de puerto serie"),
                         missing_serial_component_text());
        return std::nullopt;
    }
    const auto port = check_port_name(port_var.get().toStdString());
    if (!port) {
        return _refused(port.failure());
    }
    return QString::fromStdString(*port);
}

std::optional<int> RtuTab::_selected_baud_rate() {
    return _validated_rate(baud_var, BAUD_RATE_TITLE);
}

std::optional<int> RtuTab::_selected_target_baud_rate() {
    return _validated_rate(target_baud_var, TARGET_BAUD_RATE_TITLE);
}

// Both rate fields go through the same check; only the title handed to it differs.
std::optional<int> RtuTab::_validated_rate(const BoundText& var, const char* title) {
    const auto rate = check_baud_rate(var.get().toStdString(), title);
    if (!rate) {
        return _refused(rate.failure());
    }
    return *rate;
}

// The index counts from 0 and must be a valid card index; the check receives index + 1, so the
// first card is checked as card 1.
std::optional<int> RtuTab::_card_id(int index) {
    const auto id = check_card_id(card_id_vars[index].get().toStdString(), index + 1);
    if (!id) {
        return _refused(id.failure());
    }
    return *id;
}

// Only ticked cards reach the rule, so a bad ID on an unticked one stops nothing. Rows keep the
// zero-based index and the ID as typed; with no card ticked the rule gets an empty list and
// decides.
std::optional<std::vector<CardConfig>> RtuTab::_enabled_cards(CardListRule rule) {
    std::vector<CardIdText> rows;
    for (int index = 0; index < CARD_COUNT; ++index) {
        if (card_enabled_vars[index].get()) {
            rows.push_back({index, card_id_vars[index].get().toStdString()});
        }
    }
    const auto cards = rule(rows);
    if (!cards) {
        return _refused(cards.failure());
    }
    return *cards;
}

// Returning nullopt_t lets callers with different optional types report the failure and leave in
// one return statement.
std::nullopt_t RtuTab::_refused(const ValidationFailure& failure) {
    host_.show_error(QString::fromStdString(failure.title), QString::fromStdString(failure.text));
    return std::nullopt;
}

// ---- Relay walk

std::optional<SequenceSettings> RtuTab::_sequence_settings() {
    // The checks run one after another and the first failure ends them, so an attempt raises at
    // most one refusal dialog.
    const auto port = _selected_port();
    if (!port) {
        return std::nullopt;
    }
    const auto baud_rate = _selected_baud_rate();
    if (!baud_rate) {
        return std::nullopt;
    }
    const auto pause = check_pause_ms(pause_var.get().toStdString());
    if (!pause) {
        return _refused(pause.failure());
    }
    auto cards = _enabled_cards(check_sequence_cards);
    if (!cards) {
        return std::nullopt;
    }
    return SequenceSettings{port->toStdString(), *baud_rate,         *pause,
                            repeat_var.get(),    turn_off_var.get(), std::move(*cards)};
}

void RtuTab::start_sequence() {
    if (host_.closing()) {
        return;
    }
    // The three workers share host_.serial(), so a walk does not start while another of them is
    // alive. A second start of a running walk is ignored without a message.
    if (host_.worker_alive(baud_change_thread)) {
        host_.show_info(QStringLiteral("Comunicacion ocupada"),
                        QStringLiteral("Espere a que termine el cambio de baud."));
        return;
    }
    if (host_.worker_alive(sequence_thread)) {
        return;
    }
    if (host_.worker_alive(manual_thread)) {
        host_.show_info(QStringLiteral("Comunicacion ocupada"),
                        QStringLiteral("Espere a que termine el comando manual."));
        return;
    }
    // The counters and the progress bar are still untouched here, so a refused field leaves the
    // previous run's figures on show.
    auto settings = _sequence_settings();
    if (!settings) {
        return;
    }
    // stop_sequence leaves the signal set. It must be cleared before the worker starts, or the new
    // walk would find the old stop.
    host_.stop_event().clear();
    requests_var.set(QStringLiteral("0"));
    cycles_var.set(QStringLiteral("0"));
    errors_var.set(QStringLiteral("0"));
    current_var.set(QStringLiteral("Conectando..."));
    progress->setValue(0);
    progress->setMaximum(static_cast<int>(settings->cards.size()) * RELAY_COUNT);
    sequence_running = true;
    walk_port_ = QString::fromStdString(settings->port);
    _set_sequence_controls(true);
    _append_log(QString::fromStdString(sequence_started_entry(*settings)));
    // The worker owns its settings, const inside this non-mutable lambda, so later edits in the
    // tab do not reach it. The serial port, stop signal and event channel are held by reference
    // and must outlive the worker.
    host_.start_worker(sequence_thread, [&serial = host_.serial(), &stop = host_.stop_event(),
                                         &events = host_.events(), s = std::move(*settings)] {
        sequence_worker(s, serial, stop, events);
    });
}

// Only asks the worker to stop. sequence_running stays true here, so manual commands remain
// refused until it is cleared.
void RtuTab::stop_sequence() {
    host_.stop_event().set();
    status_var.set(QStringLiteral("Deteniendo secuencia..."));
    stop_button->setEnabled(false);
}

// ---- Manual relay control

void RtuTab::toggle_manual_relay(int index, int bit) {
    // XOR flips one bit and keeps the others: mask 5 (101) with bit 1 becomes 7 (111), with bit 0
    // it becomes 4 (100). card_masks itself is not changed here.
    _start_manual_command(index, card_masks[index] ^ (1 << bit));
}

void RtuTab::manual_all_off(int index) {
    _start_manual_command(index, 0);
}

void RtuTab::_start_manual_command(int index, int mask) {
    // A busy bus drops the command without a message. The flags cover a walk or a baud change, the
    // thread check an earlier manual command.
    if (host_.closing() || sequence_running || baud_change_running ||
        host_.worker_alive(manual_thread)) {
        return;
    }
    const auto port = _selected_port();
    if (!port) {
        return;
    }
    const auto baud_rate = _selected_baud_rate();
    if (!baud_rate) {
        return;
    }
    const auto slave_id = _card_id(index);
    if (!slave_id) {
        return;
    }
    _set_manual_controls(false);
    status_var.set(QStringLiteral("Enviando control manual a tarjeta %1, ID %2...")
                       .arg(index + 1)
                       .arg(*slave_id));
    // The worker gets copies of the command's values and no stop signal, so stop_sequence does not
    // reach it.
    host_.start_worker(manual_thread,
                       [&serial = host_.serial(), &events = host_.events(),
                        port = port->toStdString(), baud = *baud_rate, index, id = *slave_id,
                        mask] { manual_worker(serial, events, port, baud, index, id, mask); });
}

// ---- Bus baud-rate change

std::optional<std::vector<CardConfig>> RtuTab::_baud_change_cards() {
    return _enabled_cards(check_baud_change_cards);
}

void RtuTab::start_baud_change() {
    if (host_.closing()) {
        return;
    }
    if (host_.worker_alive(baud_change_thread)) {
        return;
    }
    if (host_.worker_alive(sequence_thread)) {
        host_.show_info(QStringLiteral("Comunicacion ocupada"),
                        QStringLiteral("Detenga la secuencia antes de cambiar el baud."));
        return;
    }
    if (host_.worker_alive(manual_thread)) {
        host_.show_info(QStringLiteral("Comunicacion ocupada"),
                        QStringLiteral("Espere a que termine el comando manual."));
        return;
    }
    const auto port = _selected_port();
    if (!port) {
        return;
    }
    const auto current = _selected_baud_rate();
    if (!current) {
        return;
    }
    const auto target = _selected_target_baud_rate();
    if (!target) {
        return;
    }
    auto cards = _baud_change_cards();
    if (!cards) {
        return;
    }
    const QString ids = QString::fromStdString(velquor::join_ids(*cards));
    // Equal rates, such as 9600 to 9600, skip the question but still start the worker. 9600 to
    // 19200 asks first, and a No returns before the flag, the status texts or the controls change.
    if (*current != *target) {
        const auto question = baud_change_question(*current, *target, *cards);
        if (!host_.ask_yes_no(QString::fromUtf8(BAUD_CHANGE_QUESTION_TITLE),
                              QString::fromStdString(question))) {
            return;
        }
    }
    baud_change_running = true;
    baud_change_status_var.set(
        QStringLiteral("Comprobando IDs %1 a %2 baudios...").arg(ids).arg(*current));
    status_var.set(QStringLiteral("Preparando cambio de baud del bus RS485..."));
    _set_baud_change_controls(true);
    _append_log(QString::fromStdString(baud_change_requested_entry(*current, *target, *cards)));
    // The cards are moved away here, so the ID text, the question and the log entry have to be
    // made earlier. No stop signal is passed to this worker either.
    host_.start_worker(baud_change_thread, [&serial = host_.serial(), &events = host_.events(),
                                            port = port->toStdString(), current = *current,
                                            target = *target, cards = std::move(*cards)] {
        baud_change_worker(serial, events, port, current, target, cards);
    });
}

}  // namespace velquor::app
