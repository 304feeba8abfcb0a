/*
 * Turns what the child finds out into single lines of text and back, and builds and reads the
 * command line that starts it. Each line is a fixed prefix followed by one compact JSON object
 * whose "type" says how to read the rest; the parent hands a received line to readChildLine and
 * gets a ChildMessage. Writers and readers come in pairs that must change together, and a change
 * in meaning also raises the wire number in childBuild(). The step and identity forms also serve
 * the --json documents, so renaming a key there changes more than the wire.
 */
#include "ChildProtocol.h"

#include "VerdictJson.h"

#include <QtCore/QJsonDocument>

namespace pluginhost {

namespace {

// Each line the child writes for the parent starts so.
const QByteArray messagePrefix = "plugin-host-child: ";

// Shared by the writers and readChildLine, so the two sides cannot drift apart in spelling. They
// are built at program start; code that runs in another file's static initialisers must not call
// the functions here.
const QString typeKey = QStringLiteral("type");
const QString helloType = QStringLiteral("hello");
const QString buildKey = QStringLiteral("build");
const QString startedType = QStringLiteral("started");
const QString phaseType = QStringLiteral("phase");
const QString descriptorKey = QStringLiteral("answerDescriptor");
const QString phaseKey = QStringLiteral("phase");
const QString stepType = QStringLiteral("step");
const QString resultType = QStringLiteral("result");

QByteArray lineOf(const QJsonObject& message)
{
    // Compact JSON has no line breaks of its own and escapes those inside strings, so the final
    // newline is the only one. A phase named load gives: plugin-host-child:
    // {"phase":"load","type":"phase"}
    return messagePrefix + QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject outcomeJson(const ChildOutcome& outcome)
{
    QJsonObject json{{QStringLiteral("failure"), failureJson(outcome.failure)},
                     {QStringLiteral("completed"), outcome.completed}};
    // Left out when the plugin gave none; the missing key is what tells the reader so.
    if (outcome.hasIdentity)
        json.insert(QStringLiteral("identity"), identityJson(outcome.identity));
    return json;
}

ChildOutcome outcomeFromJson(const QJsonObject& json)
{
    ChildOutcome outcome;
    outcome.failure = failureFromJson(json.value(QLatin1String("failure")).toObject());
    outcome.completed = json.value(QLatin1String("completed")).toBool();
    const QJsonObject identity = json.value(QLatin1String("identity")).toObject();
    // identityJson writes its four keys even for blank values, so an empty object can only mean
    // that no identity was sent. Check hasIdentity before using it: the missing one reads back
    // with a size of 0 by 0.
    outcome.hasIdentity = !identity.isEmpty();
    outcome.identity = identityFromJson(identity);
    return outcome;
}

} // namespace

// The number comes from the limits passed in, so pass those the child really ran under.
QString memoryLimitReason(const ChildLimits& limits)
{
    return QStringLiteral("ran out of memory: its code asked for more than the %1 MB of address "
                          "space plugin-host's child may use (--child-memory)")
        .arg(limits.memoryMegabytes);
}

QString cpuLimitReason(const ChildLimits& limits)
{
    return QStringLiteral("used more than the %1 seconds of CPU time plugin-host's child may use "
                          "(--child-cpu)")
        .arg(limits.cpuSeconds);
}

// Compared as a whole text. The Qt version is the one compiled against, and the last part is the
// pointer size in bits: 8 bytes give "64-bit".
QString childBuild()
{
    // Raised whenever a line's meaning changes.
    const int wire = 1;
    return QStringLiteral("plugin-host-" TARN_VERSION "/wire-%1/Qt-" QT_VERSION_STR "/%2-bit")
        .arg(wire)
        .arg(QT_POINTER_SIZE * 8);
}

// Positions matter, and readChildRequest counts one higher because the program's name comes first
// there. An empty output is still passed, to hold its place. With two DLLs this gives 9 arguments,
// which arrive as 10: the limits at 6 and 7, the DLLs at 8 and 9.
QStringList childArguments(const ChildRequest& request)
{
    return QStringList{QString::fromLatin1(childOption),
                       request.parentBuild,
                       request.command,
                       request.file,
                       request.output,
                       QString::number(request.limits.memoryMegabytes),
                       QString::number(request.limits.cpuSeconds)} +
           request.preload;
}

bool readChildRequest(const QStringList& arguments, ChildRequest* request)
{
    // The program, the option, the parent's build, the command and the
    // file; then the output, then both limits or neither, then the DLLs to
    // load first.
    const int count = arguments.size();
    // Seven would be a memory limit without its CPU limit. The count is tested first, so at(1) is
    // within range, and a refusal leaves the request untouched.
    if (count < 5 || count == 7 || arguments.at(1) != QLatin1String(childOption))
        return false;
    request->parentBuild = arguments.at(2);
    request->command = arguments.at(3);
    request->file = arguments.at(4);
    request->output = count >= 6 ? arguments.at(5) : QString();
    request->limitsGiven = count >= 8;
    if (request->limitsGiven) {
        // Text that is no number reads as 0 and becomes 1. Without limits the request keeps those
        // it came with.
        request->limits.memoryMegabytes = qMax(1, arguments.at(6).toInt());
        request->limits.cpuSeconds = qMax(1, arguments.at(7).toInt());
    }
    // Empty for eight arguments or fewer, as mid() past the end gives an empty list.
    request->preload = arguments.mid(8);
    return true;
}

QByteArray helloLine()
{
    return lineOf({{typeKey, helloType}, {buildKey, childBuild()}});
}

QByteArray startedLine(int answerDescriptor)
{
    return lineOf({{typeKey, startedType}, {descriptorKey, answerDescriptor}});
}

QByteArray phaseLine(const QString& phase)
{
    return lineOf({{typeKey, phaseType}, {phaseKey, phase}});
}

QByteArray stepLine(const Step& step)
{
    QJsonObject message = stepJson(step);
    // Added afterwards because stepJson also serves documents that have no use for a type. None of
    // its keys is "type", so nothing is overwritten.
    message.insert(typeKey, stepType);
    return lineOf(message);
}

QByteArray resultLine(const ChildOutcome& outcome)
{
    QJsonObject message = outcomeJson(outcome);
    message.insert(typeKey, resultType);
    return lineOf(message);
}

ChildMessage readChildLine(const QByteArray& line)
{
    ChildMessage message;
    if (!line.startsWith(messagePrefix))
        return message;
    // Damaged JSON gives an empty object and so an empty type, which ends as Unknown below instead
    // of being taken for the plugin's output.
    const QJsonObject json = QJsonDocument::fromJson(line.mid(messagePrefix.size())).object();
    const QString type = json.value(typeKey).toString();
    if (type == helloType) {
        message.kind = ChildMessage::Hello;
        message.build = json.value(buildKey).toString();
    } else if (type == startedType) {
        message.kind = ChildMessage::Started;
        // Falls back to -1 because 0 is a valid descriptor.
        message.answerDescriptor = json.value(descriptorKey).toInt(-1);
    } else if (type == phaseType) {
        message.kind = ChildMessage::Phase;
        message.phase = json.value(phaseKey).toString();
    } else if (type == stepType) {
        message.kind = ChildMessage::StepTaken;
        message.step = stepFromJson(json);
    } else if (type == resultType) {
        message.kind = ChildMessage::Result;
        message.outcome = outcomeFromJson(json);
    } else {
        message.kind = ChildMessage::Unknown;
    }
    return message;
}

QJsonObject sizeJson(const QSize& size)
{
    return {{QStringLiteral("width"), size.width()}, {QStringLiteral("height"), size.height()}};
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
    // Taken as the JSON value it is, so a bool, a text, an object and null stay distinct.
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
    const QJsonObject icon = json.value(QLatin1String("iconSize")).toObject();
    // Filled by position, so the order must follow Identity's members; two swapped texts would
    // still compile.
    return {json.value(QLatin1String("pluginId")).toString(),
            json.value(QLatin1String("showName")).toString(),
            json.value(QLatin1String("description")).toString(),
            QSize(icon.value(QLatin1String("width")).toInt(),
                  icon.value(QLatin1String("height")).toInt())};
}

} // namespace pluginhost
