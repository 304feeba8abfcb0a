/*
 * Turns inspect and run reports into lines for a reader, and a JSON object into its printed form.
 * Text is built from small helpers that pad labels and word dependencies and verdicts, then goes
 * through one function that escapes it and prints it to stdout; failures go to stderr. The inspect
 * printer follows the stages of the inspection: a block appears only where the report says that
 * stage was reached, and a skip or a failure ends the output with its own verdict.
 */
#include "Output.h"

#include "PrintableText.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>

#include <cstdio>

namespace pluginhost {

namespace {

// Escapes the line before adding its end, so a file name holding a line feed stays on one line,
// shown as \n. Flushed each time, so what was said is out even if the process dies later.
void out(const QString& line)
{
    std::fputs(qUtf8Printable(escapedForText(line) + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString field(const char* label, const QString& value)
{
    // The label is padded on the right to 13 columns, so values start in column 15: "IID:" gets
    // nine spaces, then the format's own. An empty label gives a continuation line under the same
    // column.
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(label), -13).arg(value);
}

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString dependencyText(const Dependency& dependency)
{
    // The chain's first entry is left out, so a chain of P, A, B reads "A -> B".
    const QString name = dependency.chain.mid(1).join(QStringLiteral(" -> "));
    // An empty path means not found and ends the text here, with where it was looked for; the
    // clauses below apply only to a library that was found.
    if (dependency.path.isEmpty())
        return QStringLiteral("%1: not found (looked in %2)%3")
            .arg(name, searchedText(dependency),
                 dependency.missingBecause.isEmpty()
                     ? QString()
                     : QStringLiteral("; ") + dependency.missingBecause);
    // A DLL taken by name has no file here to name.
    QString text =
        dependency.takenByName
            ? QStringLiteral("%1: %2").arg(name, dependency.foundBy)
            : QStringLiteral("%1 -> %2").arg(name, QDir::toNativeSeparators(dependency.path));
    // The rule in the words of JSON's foundBy: "the loader's cache" says a
    // library is the system's as well as where it was found.
    if (!dependency.takenByName && !dependency.foundBy.isEmpty())
        text += QStringLiteral(" (%1)").arg(dependency.foundBy);
    // From here each clause is added on its own, so one library can carry several: "a -> /lib/a
    // (cache), lacks f, g, lacks version V".
    if (!dependency.notADll.isEmpty())
        text += QStringLiteral(", ") + dependency.notADll;
    if (!dependency.missingNames.isEmpty())
        text +=
            QStringLiteral(", lacks %1").arg(dependency.missingNames.join(QStringLiteral(", ")));
    if (!dependency.missingVersions.isEmpty())
        text += QStringLiteral(", lacks version %1")
                    .arg(dependency.missingVersions.join(QStringLiteral(", ")));
    if (!dependency.uncheckedNames.isEmpty())
        text += QStringLiteral(", not checked: %1")
                    .arg(dependency.uncheckedNames.join(QStringLiteral(", ")));
    return text;
}

// The first words of a refused file's verdict: the loader ending the
// process is said apart from one that refuses the file, and from one that
// loads it and ends the process later.
QString verdictWords(Problem problem)
{
    // Tested before loadsDespite(), so this problem keeps its own words whatever that function
    // answers for it.
    if (problem == Problem::AbortsSystemLoader)
        return QStringLiteral("Verdict: KILLS THE HOST - ");
    if (loadsDespite(problem))
        return QStringLiteral("Verdict: LOADS, NOT READY - ");
    return QStringLiteral("Verdict: NOT LOADABLE - ");
}

} // namespace

void printFailure(const QString& file, const Failure& failure)
{
    // File and reason are escaped and given as arguments, not as the format, so a percent sign in
    // them is printed as it stands.
    std::fprintf(stderr, "plugin-host: %s: %s\n",
                 qUtf8Printable(escapedForText(QDir::toNativeSeparators(file))),
                 qUtf8Printable(escapedForText(failure.reason)));
    if (!failure.qtError.isEmpty())
        std::fprintf(stderr, "  Qt says: %s\n", qUtf8Printable(escapedForText(failure.qtError)));
    if (!failure.pluginOutput.isEmpty())
        std::fprintf(stderr, "  The plugin's last output: %s\n",
                     qUtf8Printable(escapedForText(failure.pluginOutput)));
    std::fflush(stderr);
}

void printInspectText(const InspectReport& report, bool first)
{
    if (!first)
        out(QString());
    out(field("Plugin:", QDir::toNativeSeparators(report.file)));
    if (report.cannotLoadHere)
        out(field("Not loaded:", QStringLiteral("%1; judged from its bytes, as --no-load does")
                                     .arg(report.notLoadedBecause)));
    // A skipped file gets only its name, any reason for not loading, and this verdict; no later
    // block is reached.
    if (report.skipped) {
        out(QStringLiteral("Verdict: SKIPPED - %1; the host skips it too")
                .arg(report.failure.reason));
        return;
    }
    if (report.hasMetaData) {
        const PluginMetaData& meta = report.metaData;
        out(field("IID:", meta.iid));
        out(field("Class name:", meta.className));
        out(field("Qt version:", qtVersionText(meta.qtVersion)));
        out(field("Build:", buildName(meta.debug)));
        out(field("Metadata:", compactJson(meta.user)));
    }
    if (report.dependencies.checked) {
        // Only the first library carries the label; the rest line up under it. A checked report
        // with nothing listed says so, which keeps it apart from an unchecked one, where no such
        // line appears.
        const QList<Dependency> listed = report.dependencies.listed();
        for (int i = 0; i < listed.size(); ++i)
            out(field(i == 0 ? "Needs:" : "", dependencyText(listed.at(i))));
        if (listed.isEmpty())
            out(field("Needs:", QStringLiteral("no library")));
    }
    if (report.hasIdentity) {
        const Identity& id = report.identity;
        out(field("Interface:", expectedInterface()));
        out(field("Plugin ID:", id.pluginId));
        out(field("Show name:", id.showName));
        out(field("Description:", id.description));
        out(field("Icon:",
                  QStringLiteral("%1x%2").arg(id.iconSize.width()).arg(id.iconSize.height())));
    }
    if (report.hostChecked) {
        const HostProfile& profile = report.host.profile;
        out(field("Kelvo host:", profile.text()));
        if (!profile.folder.isEmpty())
            out(field("", QStringLiteral("from %1: Qt from %2; kit: %3; build from %4")
                              .arg(QDir::toNativeSeparators(profile.folder), profile.qtVersionFrom,
                                   profile.kitFrom, profile.debugFrom)));
        for (const HostRule& rule : report.host.rules) {
            // A folded rule gets no line of its own: the rule that took it in names it. If X took
            // in Y and Z, its line ends "; so Y, Z cannot be judged either".
            if (!rule.foldedInto.isEmpty())
                continue;
            const QStringList folded = report.host.foldedInto(rule.id);
            const QString consequence = folded.isEmpty()
                                            ? QString()
                                            : QStringLiteral("; so %1 cannot be judged either")
                                                  .arg(folded.join(QStringLiteral(", ")));
            // A failed rule says FAIL even where it is also marked a warning; warn is for a rule
            // that passed.
            out(QStringLiteral("  %1 %2 %3%4")
                    .arg(!rule.passed   ? QStringLiteral("FAIL")
                         : rule.warning ? QStringLiteral("warn")
                                        : QStringLiteral("pass"))
                    .arg(rule.id, -11)
                    .arg(rule.reason, consequence));
        }
    }
    // Comes after the details, so a refused file still shows what was learnt about it. Past this
    // point the report has no failure of its own, though rules of the Kelvo host may have failed,
    // and the verdict must tell the two apart.
    if (report.failure.failed()) {
        out(verdictWords(report.failure.problem) + report.failure.reason);
        return;
    }
    // What was checked, and by which Qt: the Kelvo host only where its own
    // rules were checked and all passed.
    const QString host =
        !report.hostChecked ? QString()
        : report.host.ready()
            ? QStringLiteral("; ready for the Kelvo host (%1)%2")
                  .arg(report.host.profile.text(),
                       report.host.warnedRules().isEmpty()
                           ? QString()
                           : QStringLiteral(", with a warning (%1)")
                                 .arg(report.host.warnedRules().join(QStringLiteral(", "))))
            : QStringLiteral("; not ready for the Kelvo host (fails: %1)")
                  .arg(report.host.failedRules().join(QStringLiteral(", ")));
    // Where a rule of the Kelvo host fails, the first word says so too: a
    // plugin this Qt loads is not thereby fit for the host.
    const QString verdict = report.hostChecked && !report.host.ready()
                                ? QStringLiteral("Verdict: LOADABLE, NOT READY FOR THE KELVO HOST")
                                : QStringLiteral("Verdict: OK");
    // Without a load only the file's bytes back the verdict, so the line names the Qt they were
    // judged for: the host's where the report says so, otherwise the one plugin-host runs with.
    if (!report.loaded) {
        const QString judged = report.judgedForTheHost
                                   ? QStringLiteral("the Kelvo host's Qt %1")
                                         .arg(qtVersionText(report.host.profile.qtVersion))
                                   : QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
        out(QStringLiteral("%1 - its own bytes hold for %2; not loaded (%3), so its identity "
                           "and cast were not checked%4")
                .arg(verdict, judged, report.notLoadedBecause, host));
        return;
    }
    out(QStringLiteral("%1 - Qt %2 loads it and casts it to %3%4")
            .arg(verdict, QString::fromLatin1(qVersion()), expectedInterface(), host));
}

void printInspectSummaryText(const QList<InspectReport>& reports)
{
    // With one crashing file the line below reads "1 file crashes", with three "3 files crash":
    // the singular puts its ending on the verb, the plural on the noun.
    const InspectCounts counts = countVerdicts(reports);
    out(QString());
    // Before every other count: with these in its plugins folder the host
    // never starts, whatever else the folder holds.
    if (!counts.crashingHostLoader.isEmpty())
        out(QStringLiteral("The Kelvo host dies when it scans this folder: %1 crash%2 Qt 5.6's "
                           "plugin loader: %3")
                .arg(counts.crashingHostLoader.size() == 1
                         ? QStringLiteral("1 file")
                         : QStringLiteral("%1 files").arg(counts.crashingHostLoader.size()),
                     counts.crashingHostLoader.size() == 1 ? QStringLiteral("es") : QString(),
                     QDir::toNativeSeparators(
                         counts.crashingHostLoader.join(QStringLiteral(", ")))));
    // Said only where there are any: they load, and end the host later.
    const QString endingAtCall = counts.endingHostAtCall == 0
                                     ? QString()
                                     : QStringLiteral(", %1 loading but ending the host at a call")
                                           .arg(counts.endingHostAtCall);
    out(QStringLiteral("Checked %1 %2: %3 loadable, %4 not loadable%5, %6 skipped; %7 ready for "
                       "the Kelvo host")
            .arg(counts.checked)
            .arg(counts.checked == 1 ? QStringLiteral("file") : QStringLiteral("files"))
            .arg(counts.loadable)
            .arg(counts.notLoadable)
            .arg(endingAtCall)
            .arg(counts.skipped)
            .arg(counts.ready));
}

void printStepText(const Step& step)
{
    const QString what = step.interfaceCall
                             ? QStringLiteral("%1(%2)").arg(step.operation, step.arguments)
                             : step.operation;
    // Padding to 44 columns lines up the arrows; a longer call is not cut and pushes its arrow to
    // the right.
    out(QStringLiteral("%1 -> %2").arg(what, -44).arg(step.answerText));
}

void printRunSummaryText(const RunReport& report)
{
    if (!report.completed) {
        out(QStringLiteral("Verdict: not run - ") + report.failure.reason);
        return;
    }
    int refused = 0;
    for (const Step& step : report.steps) {
        // The type is tested first so that only an answer that is itself false counts: true,
        // false, null and false give 2.
        if (step.answer.isBool() && !step.answer.toBool())
            ++refused;
    }
    out(QStringLiteral("Verdict: run completed, %1 steps, %2 answered false")
            .arg(report.steps.size())
            .arg(refused));
}

void printJson(const QJsonObject& document)
{
    // Printed directly, as out() would turn the line ends of the indented form into \n. That form
    // already ends with a line end, so none is added.
    std::fputs(QJsonDocument(document).toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

} // namespace pluginhost
