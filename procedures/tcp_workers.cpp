#include "procedures/tcp_workers.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/errors.h"
#include "common/hex_number.h"
#include "net/relay_client.h"
#include "net/scoped_connection.h"
#include "net/text_client.h"
#include "procedures/log_texts.h"
#include "procedures/relay_write_retries.h"
#include "procedures/rtu_settings.h"
#include "procedures/tcp_client_factory.h"
#include "procedures/walk_report.h"

namespace velquor {

namespace {

// What a card or the network can do to a request: refuse or drop the connection, time out, answer
// wrongly. A walk retries these and a manual action reports them under the protocol's name;
// anything else is a bug or a surprise.
bool is_tcp_failure(const std::exception& e) {
    return dynamic_cast<const OsError*>(&e) != nullptr ||
           dynamic_cast<const NetworkError*>(&e) != nullptr;
}

std::string failure_text(const std::string& protocol, const std::exception& e) {
    if (is_tcp_failure(e)) {
        return "Error " + protocol + ": " + error_text(e);
    }
    return "Error inesperado: " + error_text(e);
}

// One Ethernet relay walk in progress: its connection, what it reports and the tally of what it
// proved.
class TcpSequenceRun {
  public:
    TcpSequenceRun(const TcpSequenceSettings& settings, StopSignal& stop, EventChannel& events,
                   WalkTally& tally)
        : settings_(settings),
          connection_(settings.connection),
          stop_(stop),
          events_(events),
          tally_(tally) {}

    // The cycles ended on a stop request.
    bool ended_on_stop = false;

    // Returns true when the run failed.
    bool run() {
        bool fatal = false;
        try {
            walk();
        } catch (const AbortedError&) {
            // The stop, cutting a request that waited: no failure of the card. The cut request's
            // reply may still come, so the switch-off starts on a fresh connection.
            ended_on_stop = true;
            close_client();
        } catch (const std::exception& e) {
            fatal = true;
            post_fatal(failure_text(connection_.protocol, e));
        }
        if (settings_.turn_off_on_stop) {
            try {
                if (!send_with_retries(0, "Apagado final", /*final_switch_off=*/true)) {
                    fatal = true;
                    post_fatal("No se pudo confirmar el apagado final. Revise la tarjeta.");
                }
            } catch (const std::exception& e) {
                fatal = true;
                post_fatal("Apagado final sin confirmar: " + error_text(e));
            }
        }
        close_client();
        return fatal;
    }

  private:
    // The Ethernet card is the walk's only card.
    static constexpr int CARD = 0;

    void post_fatal(const std::string& text) {
        tally_.failure(text);
        events_.put(ev::TcpFatal{text});
    }

    void walk() {
        watch_stop(true);
        const DeviceStatus status = connected_client().read_device_status();
        if (!status.outputs_ok()) {
            throw NetworkError("El controlador de salidas reporta una falla");
        }
        events_.put(ev::TcpHealth{status.description()});
        events_.put(ev::TcpStatus{"Conexion y hardware de salidas OK"});
        // The initial switch-off makes its attempts even when a stop is already asked for.
        if (!send_with_retries(0, "Apagado inicial")) {
            throw ModbusTcpError("No se pudo preparar la tarjeta");
        }
        for (;;) {
            if (stop_.is_set()) {
                ended_on_stop = true;
                break;
            }
            for (int bit = 0; bit < RELAY_COUNT; ++bit) {
                if (stop_.is_set()) {
                    break;
                }
                events_.put(ev::TcpRelay{bit, bit + 1, RELAY_COUNT});
                const std::string relay = relay_name(bit);
                if (!send_with_retries(1 << bit, relay + "/bit " + std::to_string(bit))) {
                    if (!stop_.is_set()) {
                        throw ModbusTcpError(relay + " fallo despues de " +
                                             std::to_string(MAX_RETRIES) + " intentos");
                    }
                    break;
                }
                if (stop_.wait(settings_.pause_s)) {
                    break;
                }
            }
            // A cycle cut short by a stop is neither switched off here nor counted; the final
            // switch-off, when enabled, takes care of the relay left on.
            if (stop_.is_set()) {
                ended_on_stop = true;
                break;
            }
            if (!send_with_retries(0, "Apagado al terminar el ciclo")) {
                throw ModbusTcpError("No se pudo apagar la tarjeta");
            }
            const std::int64_t cycles = tally_.count_cycle();
            events_.put(ev::TcpCycles{cycles});
            if (!settings_.repeat ||
                (settings_.cycle_limit > 0 && cycles >= settings_.cycle_limit)) {
                break;
            }
        }
    }

    // The client is kept from its creation on, so after a failed connect the unconnected client
    // stays held (and fails its next use at once) until close_client drops it.
    RelayClient& connected_client() {
        if (!client_) {
            events_.put(ev::TcpStatus{"Conectando a " + connection_.host + ":" +
                                      std::to_string(connection_.port) + "..."});
            client_ = new_tcp_client(connection_);
            client_->set_abort(watched_);
            client_->connect();
        }
        return *client_;
    }

    void close_client() {
        if (client_) {
            client_->close();
            client_.reset();
        }
    }

    // Whether the requests from now on end when the stop comes (within the abort's grace) or run
    // to their time-outs: a stop cuts everything but the switch-offs, which it never skips.
    void watch_stop(bool watch) {
        watched_ = watch ? &stop_.request_abort() : nullptr;
        if (client_) {
            client_->set_abort(watched_);
        }
    }

    // Writes `mask` and reads it back, up to MAX_RETRIES attempts, each failed one dropping the
    // connection so the next starts on a fresh one. A stop abandons a write that would switch a
    // relay on, but never a switch-off (mask 0): that one makes all its attempts, only without the
    // pauses between them.
    bool send_with_retries(int mask, const std::string& description,
                           bool final_switch_off = false) {
        watch_stop(mask != 0);
        struct Write {
            TcpSequenceRun& run;
            int mask;
            bool final_switch_off;
            int read_back = 0;

            bool attempt() {
                try {
                    RelayClient& client = run.connected_client();
                    client.write_relay_mask(mask);
                    read_back = client.verify_relay_mask(mask);
                    return true;
                } catch (const AbortedError&) {
                    // The stop took effect in the middle of the request: not a failed attempt,
                    // and not one the card can be blamed for.
                    run.close_client();
                    return false;
                }
            }
            bool retried(const std::exception& e) { return is_tcp_failure(e); }
            void confirmed(WalkCount writes, const std::optional<std::string>& log) {
                run.events_.put(ev::TcpSuccessful{writes});
                run.events_.put(ev::TcpMask{read_back});
                if (log) {
                    run.events_.put(ev::TcpLog{*log});
                }
            }
            void failed(WalkCount errors, const std::string& log, const std::exception&) {
                run.events_.put(ev::TcpErrors{errors});
                run.events_.put(ev::TcpLog{log});
                run.close_client();
            }
            void ended(bool confirmed, int attempts) {
                if (final_switch_off) {
                    run.tally_.final_switch_off_done(CARD, confirmed);
                } else {
                    run.tally_.write_done(CARD, mask, attempts, confirmed);
                }
            }
        } write{*this, mask, final_switch_off};
        return write_with_retries(stop_, tally_, mask, description, write);
    }

    const TcpSequenceSettings& settings_;
    const TcpConnectionSettings& connection_;
    StopSignal& stop_;
    EventChannel& events_;
    WalkTally& tally_;
    std::unique_ptr<RelayClient> client_;
    // What the client's requests watch: the stop's abort, or nothing for a switch-off.
    const RequestAbort* watched_ = nullptr;
};

// The result of a read, toggle or off action; the connection is already closed when it is posted.
ev::TcpManualSuccess relay_action(RelayClient& client, const TcpManualAction& action) {
    const DeviceStatus status = client.read_device_status();
    if (!status.outputs_ok()) {
        throw NetworkError("El controlador de salidas reporta una falla");
    }
    // The card's own mask, not the one last shown: a toggle must flip what the card really has.
    int mask = client.read_relay_mask();
    std::string description = "Estado leido";
    switch (action.kind) {
        case TcpManualAction::Kind::toggle: {
            if (!action.bit || *action.bit < 0 || *action.bit >= RELAY_COUNT) {
                throw ModbusTcpError("Numero de relevador invalido");
            }
            const int target = mask ^ (1 << *action.bit);
            client.write_relay_mask(target);
            mask = client.verify_relay_mask(target);
            description = relay_name(*action.bit) + " conmutado";
            break;
        }
        case TcpManualAction::Kind::off:
            client.write_relay_mask(0);
            mask = client.verify_relay_mask(0);
            description = "Todos los relevadores apagados";
            break;
        case TcpManualAction::Kind::set: {
            // Refused before the write: a wider value would reach the card cut to its low byte.
            if (!action.mask || *action.mask < 0 || *action.mask > 0xFF) {
                throw ModbusTcpError("Mascara de relevadores invalida");
            }
            client.write_relay_mask(*action.mask);
            mask = client.verify_relay_mask(*action.mask);
            description = "Mascara 0x" + hex2(*action.mask) + " aplicada";
            break;
        }
        case TcpManualAction::Kind::read:
            break;
        default:
            throw ModbusTcpError("Accion TCP desconocida");
    }
    // After a write the health shown is the card's as the read-back found it, where the status
    // names the mask: the one read before the write would show the relays as they were.
    const auto after =
        action.kind == TcpManualAction::Kind::read ? std::nullopt : client.last_status_with_mask();
    return ev::TcpManualSuccess{mask, after ? after->description() : status.description(),
                                description};
}

}  // namespace

void tcp_sequence_worker(const TcpSequenceSettings& settings, StopSignal& stop,
                         EventChannel& events) {
    WalkTally tally({{.index = 0, .id = report_card_ids(settings).front()}},
                    settings.turn_off_on_stop);
    bool fatal = true;
    bool ended_on_stop = false;
    // The walk connects to its one card at once.
    tally.cards_reached();
    try {
        TcpSequenceRun run(settings, stop, events, tally);
        fatal = run.run();
        ended_on_stop = run.ended_on_stop;
    } catch (const std::exception& e) {
        const std::string text = failure_text(settings.connection.protocol, e);
        tally.failure(text);
        events.put(ev::TcpFatal{text});
    }
    const WalkEnding ending = fatal           ? WalkEnding::failed
                              : ended_on_stop ? WalkEnding::stopped
                                              : WalkEnding::completed;
    events.put(ev::TcpSequenceFinished{fatal, tally.finish(ending)});
}

ev::TcpRawReply tcp_raw_reply(std::string command, std::string response) {
    std::optional<int> mask;
    try {
        mask = VelquorTextClient::response_mask(response) & 0xFF;
    } catch (const NetworkError&) {
        // No mask, or more than one: the reply carries none to show.
    }
    return ev::TcpRawReply{std::move(command), std::move(response), mask};
}

void tcp_manual_worker(const TcpConnectionSettings& settings, const TcpManualAction& action,
                       EventChannel& events, const RequestAbort& abort) {
    try {
        const std::unique_ptr<RelayClient> client = new_tcp_client(settings);
        client->set_abort(&abort);
        if (action.kind == TcpManualAction::Kind::raw) {
            std::string reply;
            {
                ScopedConnection<RelayClient> connection(*client);
                auto* text_client = dynamic_cast<VelquorTextClient*>(client.get());
                if (text_client == nullptr || !action.command) {
                    throw NetworkError("Seleccione TCP de texto para enviar comandos");
                }
                reply = text_client->send_command(*action.command);
            }
            events.put(tcp_raw_reply(*action.command, std::move(reply)));
        } else {
            std::optional<ev::TcpManualSuccess> success;
            {
                ScopedConnection<RelayClient> connection(*client);
                success = relay_action(*client, action);
            }
            events.put(*success);
        }
    } catch (const std::exception& e) {
        events.put(ev::TcpManualError{failure_text(settings.protocol, e)});
    }
    events.put(ev::TcpManualFinished{});
}

}  // namespace velquor
