#ifndef REPORTJSON_H
#define REPORTJSON_H

// The --json documents of the two commands, made of the one JSON form of
// each thing they report.

#include "Inspect.h"
#include "Run.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>

namespace pluginhost {

// The --json document's format: raised when a key changes meaning or goes away.
constexpr int jsonFormat = 3;

// `oneFile`: inspect was given one file, not a folder; its report is the
// document. Otherwise each report goes under "plugins", with the counts,
// however many a folder held.
QJsonObject inspectJson(const QList<InspectReport>& reports, bool oneFile);
QJsonObject runJson(const RunReport& report);

// A command line that is wrong, for either command.
QJsonObject usageErrorJson(const QString& message);

} // namespace pluginhost

#endif // REPORTJSON_H
