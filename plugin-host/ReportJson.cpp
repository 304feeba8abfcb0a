/*
 * Turns failures, steps and identities into JSON objects and back, one pair of functions for each
 * type. Both halves of a pair must use the same keys: a key renamed on one side reads as absent on
 * the other, where texts fall back to empty, flags to false and numbers to zero, with no error
 * raised.
 */
#include "ReportJson.h"

QJsonObject failureJson(const Failure& failure)
{
    QJsonObject json{{QStringLiteral("id"), problemName(failure.problem)},
                     {QStringLiteral("reason"), failure.reason}};
    // Optional texts are left out when empty; failureFromJson reads the absent key back as an
    // empty string.
    if (!failure.qtError.isEmpty())
        json.insert(QStringLiteral("qtError"), failure.qtError);
    if (!failure.pluginOutput.isEmpty())
        json.insert(QStringLiteral("pluginOutput"), failure.pluginOutput);
    return json;
}

Failure failureFromJson(const QJsonObject& json)
{
    // The values go in by position, so their order must follow Failure's. An id that matches no
    // name becomes LoadFailed.
    return {problemFromName(json.value(QLatin1String("id")).toString()),
            json.value(QLatin1String("reason")).toString(),
            json.value(QLatin1String("qtError")).toString(),
            json.value(QLatin1String("pluginOutput")).toString()};
}

QJsonObject stepJson(const Step& step)
{
    return {{QStringLiteral("id"), step.id},
            {QStringLiteral("operation"), step.operation},
            {QStringLiteral("arguments"), step.arguments},
            {QStringLiteral("answer"), step.answer},
            {QStringLiteral("text"), step.answerText},
            {QStringLiteral("interfaceCall"), step.interfaceCall}};
}

Step stepFromJson(const QJsonObject& json)
{
    Step step;
    step.id = json.value(QLatin1String("id")).toString();
    step.operation = json.value(QLatin1String("operation")).toString();
    step.arguments = json.value(QLatin1String("arguments")).toString();
    // Kept as a JSON value, not turned into text, so a number or an object keeps its type.
    step.answer = json.value(QLatin1String("answer"));
    step.answerText = json.value(QLatin1String("text")).toString();
    step.interfaceCall = json.value(QLatin1String("interfaceCall")).toBool();
    return step;
}

QJsonObject identityJson(const Identity& identity)
{
    return {{QStringLiteral("pluginId"), identity.pluginId},
            {QStringLiteral("showName"), identity.showName},
            {QStringLiteral("description"), identity.description},
            {QStringLiteral("iconSize"), sizeJson(identity.iconSize)}};
}

Identity identityFromJson(const QJsonObject& json)
{
    // Without an iconSize object both sides read as 0, giving QSize(0, 0). An invalid QSize(),
    // written as -1 by -1, comes back invalid.
    const QJsonObject icon = json.value(QLatin1String("iconSize")).toObject();
    return {json.value(QLatin1String("pluginId")).toString(),
            json.value(QLatin1String("showName")).toString(),
            json.value(QLatin1String("description")).toString(),
            QSize(icon.value(QLatin1String("width")).toInt(),
                  icon.value(QLatin1String("height")).toInt())};
}
