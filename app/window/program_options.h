#pragma once
// The options the program itself runs the window with.

#include <QStringList>

#include "app/kit/app_options.h"

namespace velquor::app {

// The program's own: the build's serial-port component, the system's port list and opener, the
// data folder, the real screen. `arguments` is the command line as Qt leaves it (program name
// first): "--port PATH" or "--port=PATH" sets given_port; other arguments are not its business.
// Throws std::invalid_argument, with the text for the user, when --port comes without a path.
AppOptions program_options(const QStringList& arguments = {});

}  // namespace velquor::app
