#pragma once
// The client an Ethernet relay-card operation talks through, chosen by the settings' protocol.

#include <memory>

#include "net/relay_client.h"
#include "procedures/tcp_settings.h"

namespace velquor {

// A new client that is not connected yet: a VelquorTextClient (host, port, time-out) for "TCP de
// texto", otherwise a ModbusTcpClient (host, port, unit ID, time-out). ValueError when the port or
// the unit ID would not fit the client, so an unvalidated record is never narrowed into another
// destination. Its frames go to the settings' trace.
std::unique_ptr<RelayClient> new_tcp_client(const TcpConnectionSettings& settings);

}  // namespace velquor
