#pragma once
// The JSON form of a walk's test report, for machines: one object in UTF-8, its members always in
// the same order, two blanks per level, one member per line except each relay, which takes one
// line of its own; the same report gives the same bytes. Texts from cards may hold any bytes;
// whatever is not valid UTF-8 is written as U+FFFD.
//
//   {
//     "program": "Velquor Communication Tester",
//     "version": "2.7.4",
//     "walk": "rtu",                     rtu | ethernet
//     "operator": "Ana Pérez",           as typed, or null when not given
//     "work_order": "OT-2291",           as typed, or null
//     "verdict": "NO APROBADO",          APROBADO | NO APROBADO
//     "ending": "failed",                completed | stopped | failed
//     "started_at": "2026-12-14T15:30:12+01:00",
//     "ended_at": "2026-12-14T15:31:02+01:00",
//     "duration_ms": 50012,
//     "protocol": "Modbus RTU",          Modbus RTU | Modbus TCP | TCP de texto
//     "serial_port": "COM3",             RTU: the port and its rate
//     "baud_rate": 9600,
//                                        Ethernet instead: "host", "port", "timeout_ms"
//     "pause_ms": 500,
//     "cycles_requested": 1,             0: until stopped
//     "turn_off_on_stop": true,
//     "cycles": 0,                       whole cycles walked
//     "confirmed_writes": 12,
//     "failed_attempts": 6,
//     "final_switch_off": "not_confirmed",  not_requested | confirmed | not_confirmed
//     "failures": ["Secuencia detenida: Tarjeta 2, K4/bit 3 fallo tres veces."],
//     "cards": [
//       {
//         "row": 2,                      the card row of the RTU tab, 1 for the Ethernet card
//         "id": 7,                       slave ID, Modbus TCP unit ID, null on the text protocol
//         "serial": "VQ-0042",           the card's serial number as typed, or null
//         "final_switch_off": "not_confirmed",
//         "switch_offs": 2,
//         "confirmed_switch_offs": 1,
//         "relays": [
//           {"relay": "K1", "confirmed": true, "writes": 1, "confirmed_writes": 1,
//            "attempts": 1, "max_attempts": 1},
//           ...                          K1 to K8; "writes": 0 is a relay the walk never reached
//         ]
//       }
//     ]
//   }

#include <string>
#include <string_view>

#include "procedures/walk_report.h"

namespace velquor {

// The whole document, ending with a line break.
std::string walk_report_json(const WalkReport& report);

// Reads back what walk_report_json wrote. Throws ValueError, in Spanish, for anything else. The
// verdict is not read: it always follows from the facts (approved()). A report written before it
// named a technician, a work order and serial numbers reads as one without them.
WalkReport walk_report_from_json(std::string_view json);

}  // namespace velquor
