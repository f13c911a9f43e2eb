#pragma once
// Qt's own Spanish texts for what Qt draws itself: the buttons of the message boxes ("Sí", "No",
// "Aceptar"), the context menus of the text fields and logs, the spin boxes' menus.

class QCoreApplication;

namespace velquor::app {

// Installs Qt's Spanish catalogue on the application, whatever the system's language. Looks in
// Qt's translations folder and then in a "translations" folder beside the program (where a
// packaged program carries its own). Returns false, and leaves Qt's English, when neither has it.
bool install_qt_translations(QCoreApplication& application);

}  // namespace velquor::app
