#pragma once
// A drain that never ends, for the flush's time limit. A pseudo-terminal drains at once whatever
// its other side does (it has no transmitter to wait for), so the test binary puts its own
// tcdrain() in front of the C library's: while stalled, it waits the way the kernel waits for a
// USB bridge that stopped taking data (interruptibly, for as long as it takes); otherwise it
// drains for real.

namespace velquor::rtu::testing {

void stall_drains(bool stalled);

}  // namespace velquor::rtu::testing
