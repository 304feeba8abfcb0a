#ifndef REPORTJSON_H
#define REPORTJSON_H

// The one JSON form of what plugin-host finds out: a failure, a step of a
// run, a plugin's identity. The loading child answers in it and --json
// prints it, so the two can never disagree on a key.

#include "PluginAnswers.h"
#include "PluginLoading.h"

#include <QtCore/QJsonObject>

inline QJsonObject sizeJson(const QSize& size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
}

// The --json document's format: raised when a key changes meaning or goes away.
constexpr int jsonFormat = 2;

QJsonObject failureJson(const Failure& failure);
Failure failureFromJson(const QJsonObject& json);

QJsonObject stepJson(const Step& step);
Step stepFromJson(const QJsonObject& json);

QJsonObject identityJson(const Identity& identity);
Identity identityFromJson(const QJsonObject& json);

#endif // REPORTJSON_H
