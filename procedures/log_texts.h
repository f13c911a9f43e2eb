#pragma once
// The entries the program writes to its two logs: for each worker event that adds one, and for the
// starts of the RTU relay walk and the bus baud-rate change. Every front end shows the same words.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "procedures/events.h"
#include "procedures/rtu_settings.h"
#include "procedures/scan_settings.h"
#include "procedures/tcp_settings.h"
#include "procedures/unify_settings.h"

namespace velquor {

// "K1" for bit 0: a relay as the logs, the reports and the window name it.
std::string relay_name(std::int64_t bit);

// "DI1, DI8": the active inputs of an input mask, or "ninguna".
std::string active_inputs(int mask);

// "1, 2, 3": slave IDs in decimal joined by a comma and a blank.
std::string join_ids(const std::vector<int>& ids);
std::string join_ids(const std::vector<CardConfig>& cards);

// The log entry an event adds (RTU log or Ethernet log), or nothing when the event only changes
// what labels, counters and buttons show. An entry may hold several lines.
std::optional<std::string> log_entry(const Event& event);

// The same for the bus scan's events: a card found, an odd answer, a failure, the summary.
std::optional<std::string> log_entry(const ScanEvent& event);

// "Error del puerto COM3: El puerto no existe": a port that failed under a walk or a scan. The
// port's own errors start with its name, which the prefix already gives, so it is not repeated.
std::string port_error_entry(const std::string& port, const std::string& message);

// The same for the events of bringing the bus to one rate: a group moved, the outcome, a stop.
std::optional<std::string> log_entry(const UnifyEvent& event);

// The same for reading the inputs continuously: the first good read and the first after
// failures, each change, the first failure of a run of them (the others only change the status),
// the end.
std::optional<std::string> log_entry(const InputWatchEvent& event);

// What stopped a walk that a stop request ended: the person at the controls (the stop button, a
// signal to the command line), or the window closing under it.
enum class WalkStopCause { user, close };

// The line that closes a relay walk's log: how it ended and, card by card, whether the final
// switch-off was confirmed. "Fin de la secuencia: detenida por el usuario; apagado final confirmado
// en IDs 1, 2; sin confirmar en ID 3."
std::string walk_end_entry(const WalkOutcome& outcome, WalkStopCause cause);

// The same for the Ethernet walk, whose one card needs no ID: "...; apagado final confirmado."
std::string tcp_walk_end_entry(const WalkOutcome& outcome, WalkStopCause cause);

// "HH:MM:SS" in local time, as the logs stamp their lines.
std::string clock_text(std::chrono::system_clock::time_point moment);

// "Llevar todas a 9600 bit/s en COM3: IDs 5 desde 1200 bit/s; IDs 2, 4 desde 19200 bit/s; IDs 1
// ya a 9600 bit/s."
std::string unify_started_entry(const UnifySettings& settings);

// The yes/no question asked before the bus is brought to one rate, naming every group.
std::string unify_question(const UnifySettings& settings);

// What the command line says before a scan it would follow with the moves, since it cannot name
// the groups yet.
std::string unify_question_before_scan(const std::string& port, int target_baud);

// `failure`, then where the cards were left: "... Llevadas a 9600 bit/s: IDs 5; sin confirmar:
// IDs 2 (recibieron la orden); sin mover: IDs 9."
std::string unify_failure_text(const std::string& failure, const ev::UnifyFinished& where);

// "Busqueda de tarjetas en COM3: IDs 1-31 a 9600, 1200, ... bit/s; margen 50 ms."
std::string scan_started_entry(const ScanSettings& settings);

// "Buscando: ID 5 a 9600 bit/s (5/248)", the status line during a probe.
std::string scan_probe_text(const ev::ScanProbe& probe);

// "Secuencia iniciada en COM3; IDs: 1, 2; RS485 9600 8E1; pausa 500 ms."
std::string sequence_started_entry(const SequenceSettings& settings);

// "Secuencia iniciada en 192.168.0.10:502; Modbus TCP / Ethernet; pausa 500 ms."
// "Destino: 192.168.0.10:502 · Modbus TCP": which card the Ethernet log's next lines are of.
std::string tcp_destination_entry(const TcpConnectionSettings& settings);
std::string tcp_sequence_started_entry(const TcpSequenceSettings& settings);

// "Cambio de baud solicitado: 9600 → 19200; IDs de verificacion: 1, 2."
std::string baud_change_requested_entry(int current_baud, int target_baud,
                                        const std::vector<CardConfig>& cards);

// The yes/no question asked before a bus baud-rate change that really changes the rate.
// `where_chosen` says where the cards to check were chosen: the window's table by default, or
// "en --ids" on the command line, which has no table.
inline constexpr char BAUD_CHANGE_QUESTION_TITLE[] = "Cambiar baud de todo el bus";
std::string baud_change_question(int current_baud, int target_baud,
                                 const std::vector<CardConfig>& cards,
                                 const std::string& where_chosen = "marcadas en la tabla");

}  // namespace velquor
