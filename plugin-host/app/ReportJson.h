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
constexpr int jsonFormat = 2;

// One report as the document itself; several under "plugins".
QJsonObject inspectJson(const QList<InspectReport>& reports);
QJsonObject runJson(const RunReport& report);

} // namespace pluginhost

#endif // REPORTJSON_H
