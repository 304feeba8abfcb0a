#ifndef VERDICTJSON_H
#define VERDICTJSON_H

// The one JSON form of what the core finds out of a file: a failure, a
// plugin's metadata, a library it needs, the Kelvo host's rules. Each key
// is written here alone; the child's answers and the --json documents are
// made of these.

#include "Dependencies.h"
#include "Examine.h"
#include "HostRules.h"
#include "Verdict.h"

#include <QtCore/QJsonObject>

namespace pluginhost {

QJsonObject failureJson(const Failure& failure);
Failure failureFromJson(const QJsonObject& json);

QJsonObject metaDataJson(const PluginMetaData& meta);
QJsonObject dependencyJson(const Dependency& dependency);
QJsonObject hostCheckJson(const HostCheck& check);

} // namespace pluginhost

#endif // VERDICTJSON_H
