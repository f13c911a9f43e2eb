/*
 * Picks the client class from the protocol text and hands it back unconnected; any protocol other
 * than TEXT_TCP takes the Modbus branch.
 */
#include "procedures/tcp_client_factory.h"

#include "common/errors.h"
#include "net/modbus_tcp_client.h"
#include "net/text_client.h"

namespace velquor {

std::unique_ptr<RelayClient> new_tcp_client(const TcpConnectionSettings& settings) {
    std::unique_ptr<RelayClient> client;
    if (settings.protocol == TEXT_TCP) {
        client =
            std::make_unique<VelquorTextClient>(settings.host, settings.port, settings.timeout_s);
    } else {
        // Checked before the narrowing casts: port 65537 would become 1, and so would unit ID 257.
        if (settings.port < 1 || settings.port > 65535 || settings.unit_id < 1 ||
            settings.unit_id > 247) {
            throw ValueError("Puerto o Unit ID fuera de rango");
        }
        client = std::make_unique<ModbusTcpClient>(
            settings.host, static_cast<std::uint16_t>(settings.port),
            static_cast<std::uint8_t>(settings.unit_id), settings.timeout_s);
    }
    client->set_frame_tap(settings.trace);
    return client;
}

}  // namespace velquor
