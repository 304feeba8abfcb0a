/*
 * Builds the JSON documents for inspect, run and a usage error, and prints none of them. Each
 * document carries the format number once, at its top level, so a single report gets it only where
 * it is the whole document. Keys for a stage of the inspection that was not reached are left out,
 * so a reader must test for them first. QJsonObject keeps its keys sorted, so the order of the
 * inserts has no effect.
 */
#include "ReportJson.h"

#include "ChildProtocol.h"
#include "VerdictJson.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>

namespace pluginhost {

namespace {

// Which loader's judgement the verdict is.
QString loadedByText(const InspectReport& report)
{
    // A loaded plugin was judged by the running Qt itself; the other answers name the Qt that an
    // unloaded one was judged for.
    if (report.loaded)
        return QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
    // Why, where it was a choice: --no-load, or a host plugin-host cannot be.
    const QString notLoaded = report.notLoadedBecause.isEmpty()
                                  ? QStringLiteral("not loaded")
                                  : QStringLiteral("not loaded (%1)").arg(report.notLoadedBecause);
    if (report.judgedForTheHost)
        return QStringLiteral("%1; judged for the Kelvo host's Qt").arg(notLoaded);
    return QStringLiteral("%1; judged for Qt %2").arg(notLoaded, QString::fromLatin1(qVersion()));
}

QJsonObject reportJson(const InspectReport& report)
{
    QJsonObject json{{QStringLiteral("file"), QDir::toNativeSeparators(report.file)},
                     {QStringLiteral("ok"), !report.failure.failed()}};
    // Written only when true, whereas ok and loaded are in every report.
    if (report.skipped)
        json.insert(QStringLiteral("skipped"), true);
    if (report.hasMetaData)
        json.insert(QStringLiteral("metaData"), metaDataJson(report.metaData));
    if (report.hasIdentity) {
        json.insert(QStringLiteral("interface"), expectedInterface());
        json.insert(QStringLiteral("identity"), identityJson(report.identity));
    }
    if (report.dependencies.checked) {
        // Once dependencies were checked the array is written even when empty: no key means not
        // checked, [] means nothing listed. The four lists below appear only when they hold
        // something, so the absence of one does not say whether the check ran.
        QJsonArray dependencies;
        for (const Dependency& dependency : report.dependencies.listed())
            dependencies.append(dependencyJson(dependency));
        json.insert(QStringLiteral("dependencies"), dependencies);
        if (!report.dependencies.missingSymbols.isEmpty())
            json.insert(QStringLiteral("missingSymbols"),
                        QJsonArray::fromStringList(report.dependencies.missingSymbols));
        if (!report.dependencies.missingAtFirstCall.isEmpty())
            json.insert(QStringLiteral("missingAtFirstCall"),
                        QJsonArray::fromStringList(report.dependencies.missingAtFirstCall));
        if (!report.dependencies.abortingAtLoad.isEmpty())
            json.insert(QStringLiteral("abortingAtLoad"),
                        QJsonArray::fromStringList(report.dependencies.abortingAtLoad));
        if (!report.dependencies.abortingAtFirstCall.isEmpty())
            json.insert(QStringLiteral("abortingAtFirstCall"),
                        QJsonArray::fromStringList(report.dependencies.abortingAtFirstCall));
    }
    if (report.hostChecked)
        json.insert(QStringLiteral("kelvoHost"), hostCheckJson(report.host));
    json.insert(QStringLiteral("loaded"), report.loaded);
    json.insert(QStringLiteral("loadedBy"), loadedByText(report));
    if (report.failure.failed())
        json.insert(QStringLiteral("error"), failureJson(report.failure));
    return json;
}

} // namespace

QJsonObject inspectJson(const QList<InspectReport>& reports, bool oneFile)
{
    // The size is tested as well because first() must not be called on an empty list; that case
    // takes the form below, with an empty plugins array.
    if (oneFile && reports.size() == 1) {
        QJsonObject json = reportJson(reports.first());
        json.insert(QStringLiteral("format"), jsonFormat);
        return json;
    }
    QJsonArray plugins;
    for (const InspectReport& report : reports)
        plugins.append(reportJson(report));
    // The text summary takes its numbers from the same function, so the two agree.
    // crashingHostLoader is only a number here, where the text names the files.
    const InspectCounts counts = countVerdicts(reports);
    const QJsonObject countsJson{
        {QStringLiteral("checked"), counts.checked},
        {QStringLiteral("loadable"), counts.loadable},
        {QStringLiteral("notLoadable"), counts.notLoadable},
        {QStringLiteral("skipped"), counts.skipped},
        {QStringLiteral("endingHostAtCall"), counts.endingHostAtCall},
        {QStringLiteral("ready"), counts.ready},
        {QStringLiteral("crashingHostLoader"), counts.crashingHostLoader.size()}};
    return {{QStringLiteral("format"), jsonFormat},
            {QStringLiteral("plugins"), plugins},
            {QStringLiteral("counts"), countsJson}};
}

QJsonObject runJson(const RunReport& report)
{
    // Steps are written whether or not the run completed, so the list alone does not show that it
    // did.
    QJsonArray steps;
    for (const Step& step : report.steps)
        steps.append(stepJson(step));
    QJsonObject json{{QStringLiteral("format"), jsonFormat},
                     {QStringLiteral("file"), QDir::toNativeSeparators(report.file)},
                     {QStringLiteral("completed"), report.completed},
                     {QStringLiteral("steps"), steps}};
    if (report.failure.failed())
        json.insert(QStringLiteral("error"), failureJson(report.failure));
    return json;
}

// Shares the "error" key with the other documents; the id "usage" tells a script which kind it
// has.
QJsonObject usageErrorJson(const QString& message)
{
    return {{QStringLiteral("format"), jsonFormat},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("id"), QStringLiteral("usage")},
                                                  {QStringLiteral("reason"), message}}}};
}

} // namespace pluginhost
