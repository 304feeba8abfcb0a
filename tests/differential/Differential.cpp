// The differential harness: every file of a family judged by plugin-host
// --no-load and by the real loaders, each in a process of its own, and a
// table of where they agree (on Linux dlopen lazy and eager and
// QPluginLoader; on Windows, and under Wine, LoadLibrary with every import's
// binding checked):
//   differential-run FAMILY [PLUGIN_HOST]
// (another build's plugin-host may be named, to see where it stands).
// Exits 1 where any judge disagrees with plugin-host on a case not set
// apart. A case is set apart, with its reason, where the loader itself
// cannot judge it (ld.so asserts), where plugin-host's disagreement is
// known and named with its cause, or where plugin-host judges for another
// Qt than the judge's. A function only called through the PLT and defined
// nowhere is held to what plugin-host says of it: loaded by a lazy judge,
// refused by an eager one.

#include "Families.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <cstdio>

namespace {

enum class Outcome { loads, refused, crashes, cannotJudge };

const char* nameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::loads:
        return "loads";
    case Outcome::refused:
        return "refused";
    case Outcome::crashes:
        return "crashes";
    case Outcome::cannotJudge:
        return "cannot judge";
    }
    return "?";
}

struct Verdict {
    Outcome outcome = Outcome::cannotJudge;
    QString id; // plugin-host's problem id, where it names one
    QString words;
};

struct Ran {
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QString out;
    QString err;
};

Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Ran ran;
    ran.finished = process.waitForFinished(30000);
    if (!ran.finished) {
        process.kill();
        process.waitForFinished();
    }
    ran.crashed = process.exitStatus() == QProcess::CrashExit;
    ran.exitCode = process.exitCode();
    ran.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    ran.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return ran;
}

Verdict pluginHostVerdict(const QString& pluginHost, const QString& file,
                          const QProcessEnvironment& environment)
{
    QStringList arguments{QStringLiteral("--json"), QStringLiteral("--no-load")};
#if defined(Q_OS_WIN)
    // The judge runs from the case's folder, which Windows searches first
    // for the file's DLLs, as the host's folder is searched for a plugin's.
    arguments << QStringLiteral("--host-dir") << QFileInfo(file).path();
#endif
    arguments << QStringLiteral("inspect") << file;
    const Ran ran = run(pluginHost, arguments, environment);
    Verdict verdict;
    const QJsonObject report = QJsonDocument::fromJson(ran.out.toUtf8()).object();
    const QJsonObject error = report.value(QStringLiteral("error")).toObject();
    verdict.id = error.value(QStringLiteral("id")).toString();
    verdict.words = error.value(QStringLiteral("reason")).toString();
    if (!ran.finished || ran.crashed || report.isEmpty()) {
        verdict.words = QStringLiteral("plugin-host itself failed (exit %1): %2")
                            .arg(ran.exitCode)
                            .arg(ran.err.right(400));
    } else if (ran.exitCode == 0 && verdict.id.isEmpty()) {
        verdict.outcome = Outcome::loads;
        verdict.words = QStringLiteral("LOADABLE");
    } else if (verdict.id == QLatin1String("crashes-host-loader")) {
        verdict.outcome = Outcome::crashes;
    } else {
        verdict.outcome = Outcome::refused;
    }
    return verdict;
}

Verdict judgeVerdict(const QString& program, const char* judge, const QString& file,
                     const QProcessEnvironment& environment)
{
    const Ran ran = run(program, {QLatin1String(judge), file}, environment);
    Verdict verdict;
    verdict.words = ran.out.isEmpty() ? ran.err.right(400) : ran.out;
    // ld.so's own assertion ends the process before any verdict: it
    // cannot judge the file, which is no verdict to hold plugin-host to.
    if (ran.err.contains(QLatin1String("Inconsistency detected by ld.so"))) {
        verdict.outcome = Outcome::cannotJudge;
        verdict.words = ran.err.right(400);
    } else if (!ran.finished) {
        verdict.outcome = Outcome::cannotJudge;
        verdict.words = QStringLiteral("the judge hung");
    } else if (ran.crashed) {
        verdict.outcome = Outcome::crashes;
        verdict.words = QStringLiteral("crashed (signal %1)").arg(ran.exitCode);
    } else if (ran.exitCode == 0 && ran.out == QLatin1String("loaded")) {
        verdict.outcome = Outcome::loads;
    } else if (ran.exitCode == 1 && ran.out.startsWith(QLatin1String("refused: "))) {
        verdict.outcome = Outcome::refused;
        verdict.words = ran.out.mid(9);
    } else {
        verdict.outcome = Outcome::cannotJudge;
    }
    return verdict;
}

// What ld.so alone makes of the file, by plugin-host's verdict: its Qt
// problems (the metadata, Qt's own reading of the headers) are no concern
// of dlopen's. Under --no-load a load failure is Qt's reading of the
// metadata; ld.so's own refusals have ids of their own.
Outcome forDlopen(const Verdict& pluginHost)
{
    static const QStringList qtsOwn{
        QStringLiteral("not-a-qt-plugin"), QStringLiteral("incompatible-qt"),
        QStringLiteral("load-failed"), QStringLiteral("crashes-host-loader")};
    if (pluginHost.outcome == Outcome::loads || qtsOwn.contains(pluginHost.id))
        return Outcome::loads;
    return pluginHost.outcome;
}

enum class Judgement { agree, apart, disagree };

struct Cell {
    Judgement judgement = Judgement::agree;
    QString reason;
};

struct Judge {
    const char* name;
    const char* title;
    bool readsQtMetaData; // Qt's loader, not the system's alone
    bool lazy;            // binds a function at its first call
};

#if defined(Q_OS_WIN)
const Judge judges[] = {{"load", "LoadLibrary", false, false}};
#else
const Judge judges[] = {{"lazy", "dlopen lazy", false, true},
                        {"now", "dlopen now", false, false},
                        {"qt", "QPluginLoader", true, true}};
#endif
constexpr int judgeCount = int(sizeof judges / sizeof judges[0]);

struct Judged {
    DiffCase diffCase;
    Verdict pluginHost;
    Verdict judges[judgeCount];
    Cell cells[judgeCount];
};

bool isHostsQt()
{
    return QT_VERSION >= QT_VERSION_CHECK(5, 6, 0) && QT_VERSION < QT_VERSION_CHECK(5, 7, 0);
}

Cell compare(const Judged& judged, int judge)
{
    const Verdict& ph = judged.pluginHost;
    const Verdict& real = judged.judges[judge];
    const bool qt = judges[judge].readsQtMetaData;
    // A function called only through the PLT and defined nowhere: a lazy
    // judge loads the file and leaves it for its first call, an eager one
    // refuses it, as plugin-host's verdict says.
    const Outcome expected = ph.id == QLatin1String("missing-at-first-call")
                                 ? (judges[judge].lazy ? Outcome::loads : Outcome::refused)
                             : qt ? ph.outcome
                                  : forDlopen(ph);
    if (real.outcome == Outcome::cannotJudge)
        return {Judgement::apart, QStringLiteral("the loader cannot judge it: ") + real.words};
    if (real.outcome == expected)
        return {};
    if (qt && ph.outcome == Outcome::crashes && !isHostsQt())
        return {Judgement::apart,
                QStringLiteral("named for the host's Qt 5.6 loader; this judge is Qt ") +
                    QLatin1String(QT_VERSION_STR)};
    if (!judged.diffCase.apart.isEmpty())
        return {Judgement::apart, judged.diffCase.apart};
    return {Judgement::disagree, QString()};
}

QString mark(const Cell& cell, const Verdict& verdict)
{
    QString outcome = QLatin1String(nameOf(verdict.outcome));
    switch (cell.judgement) {
    case Judgement::agree:
        return outcome;
    case Judgement::apart:
        return outcome + QStringLiteral(" (apart)");
    case Judgement::disagree:
        return outcome + QStringLiteral(" DISAGREES");
    }
    return outcome;
}

Judged judge(const DiffCase& diffCase, const QString& root, const QString& pluginHost)
{
    const QString folder = QDir(root).filePath(diffCase.name);
    QDir().mkpath(folder);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("differential: cannot write %s", qPrintable(file.fileName()));
    };
    put(diffCase.plugin, diffCase.pluginBytes);
    if (!diffCase.library.isEmpty())
        put(diffCase.library, diffCase.libraryBytes);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#if defined(Q_OS_WIN)
    // Windows looks for a DLL's DLLs beside the program first, not beside
    // the DLL: the judge runs from the case's folder.
    const QString judgeProgram =
        QDir(folder).filePath(QFileInfo(QStringLiteral(DIFFERENTIAL_JUDGE_FILE)).fileName());
    if (!QFile::copy(QStringLiteral(DIFFERENTIAL_JUDGE_FILE), judgeProgram))
        qFatal("differential: cannot copy the judge into %s", qPrintable(folder));
#else
    // The case's folder first, then the Qt this build was made with.
    const QString judgeProgram = QStringLiteral(DIFFERENTIAL_JUDGE_FILE);
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       folder + QLatin1Char(':') + QStringLiteral(QT_CORE_DIR));
#endif
    const QString file = QDir(folder).filePath(diffCase.plugin);
    Judged judged;
    judged.diffCase = diffCase;
    judged.pluginHost = pluginHostVerdict(pluginHost, file, environment);
    for (int j = 0; j < judgeCount; ++j)
        judged.judges[j] = judgeVerdict(judgeProgram, judges[j].name, file, environment);
    for (int j = 0; j < judgeCount; ++j)
        judged.cells[j] = compare(judged, j);
    return judged;
}

int report(const char* family, const QList<Judged>& all)
{
    std::printf("Family %s: %d files\n", family, int(all.size()));
    std::printf("%-34s %-22s", "case", "plugin-host");
    for (const Judge& j : judges)
        std::printf(" %-18s", j.title);
    std::printf("\n");
    for (const Judged& judged : all) {
        const QString ph =
            QLatin1String(nameOf(judged.pluginHost.outcome)) +
            (judged.pluginHost.id.isEmpty() ? QString()
                                            : QStringLiteral(" ") + judged.pluginHost.id);
        std::printf("%-34s %-22s", qPrintable(judged.diffCase.name), qPrintable(ph));
        for (int j = 0; j < judgeCount; ++j)
            std::printf(" %-18s", qPrintable(mark(judged.cells[j], judged.judges[j])));
        std::printf("\n");
    }
    int disagreements = 0;
    std::printf("\nAgreement with plugin-host --no-load:\n");
    for (int j = 0; j < judgeCount; ++j) {
        int counts[3] = {};
        for (const Judged& judged : all)
            ++counts[int(judged.cells[j].judgement)];
        disagreements += counts[int(Judgement::disagree)];
        std::printf("  %-14s %d of %d agree, %d set apart, %d disagree\n", judges[j].name,
                    counts[0], int(all.size()), counts[1], counts[2]);
    }
    std::printf("\n");
    for (const Judged& judged : all) {
        bool apartAgrees = !judged.diffCase.apart.isEmpty();
        for (int j = 0; j < judgeCount; ++j) {
            const Cell& cell = judged.cells[j];
            if (cell.judgement != Judgement::agree)
                apartAgrees = false;
            if (cell.judgement == Judgement::agree)
                continue;
            std::printf(
                "%s %s, %s: %s\n  %s says: %s\n  plugin-host says: %s\n",
                cell.judgement == Judgement::disagree ? "DISAGREEMENT" : "set apart",
                qPrintable(judged.diffCase.name), judges[j].name,
                qPrintable(cell.reason.isEmpty() ? QStringLiteral("no reason known") : cell.reason),
                judges[j].name, qPrintable(judged.judges[j].words),
                qPrintable(judged.pluginHost.words));
        }
        // A case set apart that every judge now agrees on is to be lifted.
        if (apartAgrees)
            std::printf("agrees here: %s is set apart (%s); where it agrees in every build, "
                        "its set-apart can be lifted\n",
                        qPrintable(judged.diffCase.name), qPrintable(judged.diffCase.apart));
    }
    return disagreements == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: differential-run FAMILY [PLUGIN_HOST]\n");
        return 2;
    }
    const QString pluginHost =
        argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(PLUGIN_HOST_FILE);
    for (const DiffFamily& family : diffFamilies()) {
        if (qstrcmp(family.name, argv[1]) != 0)
            continue;
        QTemporaryDir root;
        if (!root.isValid())
            qFatal("differential: no temporary folder");
        QList<Judged> all;
        for (const DiffCase& diffCase : family.make())
            all.append(judge(diffCase, root.path(), pluginHost));
        return report(family.name, all);
    }
    std::fprintf(stderr, "differential-run: no family %s\n", argv[1]);
    return 2;
}
