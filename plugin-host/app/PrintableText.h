#ifndef PRINTABLETEXT_H
#define PRINTABLETEXT_H

// What plugin-host prints as text comes partly from outside: file and
// library names, a plugin's answers, what a plugin itself writes.

#include <QtCore/QString>

namespace pluginhost {

// `text` with every control character written out (\n, \x1b, \0, ...), so
// that no name or answer printed as text starts a line of its own or
// reaches the terminal as a command.
QString escapedForText(const QString& text);

} // namespace pluginhost

#endif // PRINTABLETEXT_H
