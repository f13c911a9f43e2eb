#pragma once
// Qt's socket errors in the program's own words (common/system_failures.h), for the builds whose
// traffic runs through Qt's socket.

#include <QAbstractSocket>

#include "common/system_failures.h"

namespace velquor {

SystemFailure socket_failure_of(QAbstractSocket::SocketError error);

}  // namespace velquor
