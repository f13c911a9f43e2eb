#pragma once
// The bus scan: which cards are on an RS-485 bus, and at which rate each one listens. For each rate
// to try, in order, the line's rate is changed in place once; then every ID to try gets one
// function-03 read of its baud code register, which waits only as long as the request and the reply
// take on the wire at that rate plus a margin. A card that answers is reported with its ID, the
// rate it answered at and the code it holds. Nothing is ever written and nothing is broadcast.

#include "procedures/event_channel.h"
#include "procedures/scan_settings.h"
#include "procedures/shared_serial_port.h"
#include "procedures/stop_signal.h"
#include "rtu/transactions.h"

namespace velquor {

// How long one probe at `baud_rate` waits for its reply: the request's and the reply's time on the
// wire plus the margin, counted from the moment the request is handed to the port, and at least
// the reply's time plus the margin once the request has been sent.
rtu::ReplyWait scan_reply_wait(int baud_rate, Seconds margin_s);

// Holds the serial lock for the whole run and opens or reuses the port at the first rate. A stop
// is obeyed between probes. A port failure ends the scan with ScanError. Last event: ScanFinished,
// with every card found until then.
void scan_worker(const ScanSettings& settings, SharedSerialPort& serial, StopSignal& stop,
                 ScanEventChannel& events);

}  // namespace velquor
