// The loading child's verdicts name the real cause: a memory limit only
// where it was met, a plugin that takes the child's descriptors away, a
// crash by its signal and its place, and "damaged" only for bad bytes.

#include "HostProcess.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace {

struct Verdict {
    HostResult result;
    QString id;
    QString reason;
    QString pluginOutput;
};

Verdict judge(const QString& command, const QString& plugin, const QStringList& options = {})
{
    Verdict verdict;
    verdict.result =
        runHost(QStringList{QStringLiteral("--json")} + options + QStringList{command, plugin});
    const QJsonObject error = QJsonDocument::fromJson(verdict.result.out.toUtf8())
                                  .object()
                                  .value(QStringLiteral("error"))
                                  .toObject();
    verdict.id = error.value(QStringLiteral("id")).toString();
    verdict.reason = error.value(QStringLiteral("reason")).toString();
    verdict.pluginOutput = error.value(QStringLiteral("pluginOutput")).toString();
    return verdict;
}

const QStringList commands{QStringLiteral("inspect"), QStringLiteral("run")};

struct Case {
    const char* name;
    const char* plugin;
    QStringList options;
    const char* id;       // the verdict's problem id
    const char* fragment; // in its reason
};

void expectVerdicts(const QList<Case>& cases)
{
    for (const Case& expected : cases) {
        for (const QString& command : commands) {
            const Verdict verdict =
                judge(command, QString::fromLatin1(expected.plugin), expected.options);
            const QString where =
                QStringLiteral("%1 %2").arg(QLatin1String(expected.name), command);
            ASSERT_TRUE(verdict.result.finished && !verdict.result.crashed) << qPrintable(where);
            EXPECT_EQ(verdict.id, QLatin1String(expected.id))
                << qPrintable(where) << "\n"
                << qPrintable(verdict.result.out) << qPrintable(verdict.result.err);
            EXPECT_TRUE(verdict.reason.contains(QLatin1String(expected.fragment)))
                << qPrintable(where) << ": " << qPrintable(verdict.reason);
            EXPECT_FALSE(verdict.reason.contains(QLatin1String("damaged")))
                << qPrintable(where) << ": " << qPrintable(verdict.reason);
        }
    }
}

// The fixtures implement another interface: a plugin that loads and goes
// on gets that verdict, its own.
const char* const itsOwn = "wrong-interface";

#if defined(Q_OS_UNIX) && !defined(TARN_SANITIZED)
// The sanitizers keep the address space to themselves: no memory limit is
// set under them.
TEST(ChildVerdicts, TheMemoryLimitDecidesOnlyWhereItWasMet)
{
    const QStringList limited{QStringLiteral("--child-memory"), QStringLiteral("512")};
    expectVerdicts({
        {"refused and coped with (nothrow)", NOTHROW_PLUGIN_FILE, limited, itsOwn, "IID"},
        {"refused and coped with (catch)", CATCHING_PLUGIN_FILE, limited, itsOwn, "IID"},
        {"a Qt container that grows", GROWING_PLUGIN_FILE, limited, "resource-limit", "512 MB"},
        {"operator new without end", ALLOCATING_PLUGIN_FILE, limited, "resource-limit", "512 MB"},
        // The host's own 2 GB, unless told otherwise.
        {"the default limit", ALLOCATING_PLUGIN_FILE, {}, "resource-limit", "2048 MB"},
    });
}

// The least the option takes loads the project's plugin: no limit it
// accepts leaves the plugin no room.
TEST(ChildVerdicts, TheLeastMemoryTheOptionTakesLoadsThePlugin)
{
    for (const QString& command : commands) {
        const Verdict verdict = judge(command, QStringLiteral(TARNCFGREMPLUGIN_FILE),
                                      {QStringLiteral("--child-memory"), QStringLiteral("128")});
        EXPECT_EQ(verdict.result.exitCode, 0)
            << qPrintable(command) << "\n"
            << qPrintable(verdict.result.out) << qPrintable(verdict.result.err);
    }
}
#endif

#if defined(Q_OS_UNIX)
// The answers travel above the descriptors a plugin closes when it
// daemonises; one that closes every descriptor the process may have is
// named for it, never called crashed.
TEST(ChildVerdicts, APluginThatClosesDescriptorsItDidNotOpen)
{
    expectVerdicts({
        {"closes 3 to 1023, then opens a log", DESCRIPTOR_CLOSING_PLUGIN_FILE, {}, itsOwn, "IID"},
        {"closes every one",
         ALL_DESCRIPTORS_CLOSING_PLUGIN_FILE,
         {},
         "answer-lost",
         "the plugin closed descriptor"},
    });
}

// A crash is named by its signal and by where it happened. A sanitizer
// takes the segmentation fault itself and ends the child with a status.
TEST(ChildVerdicts, ACrashIsNamedByItsSignalAndPlace)
{
#if defined(TARN_SANITIZED)
    const char* const segmentationFault =
        "while the system loader loaded the library and ran its initialisers: exit status";
#else
    const char* const segmentationFault =
        "while the system loader loaded the library and ran its initialisers: signal 11 "
        "(SIGSEGV";
#endif
    expectVerdicts({
        {"a null pointer written", CRASHING_PLUGIN_FILE, {}, "crashed", segmentationFault},
        {"an exception nobody catches", THROWING_PLUGIN_FILE, {}, "crashed", "signal 6 (SIGABRT"},
    });
}
#else
// Windows' loader catches a crash in the initialisers itself; an exception
// nobody catches ends the child by its runtime's abort.
TEST(ChildVerdicts, AnExceptionNobodyCatchesIsNoDamagedFile)
{
    expectVerdicts({
        {"an exception nobody catches",
         THROWING_PLUGIN_FILE,
         {},
         "crashed",
         "while the system loader loaded the library"},
    });
}
#endif

} // namespace
