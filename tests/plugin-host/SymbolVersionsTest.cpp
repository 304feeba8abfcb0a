// ELF symbol versions, checked as ld.so checks them: a plugin built against
// a library that defines a newer version of its symbols is refused beside
// the older library, as one built on a newer system is (GLIBC_2.34,
// GLIBCXX_3.4.30), and named for the version it lacks.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Judged {
    HostResult result;
    QJsonObject document;
};

// The plugin beside `library`, found there through LD_LIBRARY_PATH.
Judged judgeBeside(const QString& library, const QStringList& options,
                   const QString& built = QStringLiteral(VERSIONED_PLUGIN_FILE))
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString plugin = QDir(dir.path()).filePath(QFileInfo(built).fileName());
    EXPECT_TRUE(QFile::copy(built, plugin));
    EXPECT_TRUE(QFile::copy(library, QDir(dir.path()).filePath(QFileInfo(library).fileName())));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    Judged judged;
    judged.result = runHost(QStringList{QStringLiteral("--json")} + options +
                                QStringList{QStringLiteral("inspect"), plugin},
                            environment);
    judged.document = QJsonDocument::fromJson(judged.result.out.toUtf8()).object();
    return judged;
}

QJsonObject errorOf(const Judged& judged)
{
    return judged.document.value(QStringLiteral("error")).toObject();
}

TEST(SymbolVersions, AVersionTheLibraryDoesNotDefineIsNamed)
{
    for (const QStringList& options : {QStringList{QStringLiteral("--no-load")}, QStringList()}) {
        const Judged older = judgeBeside(QStringLiteral(OLDER_VERSIONED_FILE), options);
        ASSERT_TRUE(older.result.finished && !older.result.crashed) << qPrintable(older.result.err);
        EXPECT_EQ(older.result.exitCode, 1) << qPrintable(older.result.out);
        const QJsonObject error = errorOf(older);
        EXPECT_EQ(error.value(QStringLiteral("id")).toString(), QStringLiteral("missing-symbol"))
            << qPrintable(older.result.out);
        EXPECT_TRUE(error.value(QStringLiteral("reason"))
                        .toString()
                        .contains(QLatin1String("TARN_2 of libVersioned.so")))
            << qPrintable(older.result.out);
    }
}

// Each name at its own version: the newer library still defines TARN_1,
// but tarnVersioned only at TARN_2, and ld.so binds a need of
// tarnVersioned@TARN_1 to nothing there.
TEST(SymbolVersions, ANameAtAnotherVersionIsNamedWithItsVersion)
{
    for (const QStringList& options : {QStringList{QStringLiteral("--no-load")}, QStringList()}) {
        const Judged judged = judgeBeside(QStringLiteral(NEWER_VERSIONED_FILE), options,
                                          QStringLiteral(OLDER_VERSIONED_PLUGIN_FILE));
        ASSERT_TRUE(judged.result.finished && !judged.result.crashed)
            << qPrintable(judged.result.err);
        EXPECT_EQ(judged.result.exitCode, 1) << qPrintable(judged.result.out);
        // Called through the PLT, bound at its first call: Qt opens the
        // plugin lazily, and the host ends at that call.
        const QJsonObject error = errorOf(judged);
        EXPECT_EQ(error.value(QStringLiteral("id")).toString(),
                  QStringLiteral("missing-at-first-call"))
            << qPrintable(judged.result.out);
        EXPECT_TRUE(error.value(QStringLiteral("reason"))
                        .toString()
                        .contains(QLatin1String("tarnVersioned@TARN_1")))
            << qPrintable(judged.result.out);
    }
    // Beside the library it was built against, it binds.
    const Judged older =
        judgeBeside(QStringLiteral(OLDER_VERSIONED_FILE), {QStringLiteral("--no-load")},
                    QStringLiteral(OLDER_VERSIONED_PLUGIN_FILE));
    EXPECT_EQ(older.result.exitCode, 0) << qPrintable(older.result.out);
}

// The control: beside the library it was built against, the plugin's
// bytes hold, and what loading says next is its own (another interface).
TEST(SymbolVersions, TheVersionItWasBuiltAgainstPasses)
{
    const Judged newer =
        judgeBeside(QStringLiteral(NEWER_VERSIONED_FILE), {QStringLiteral("--no-load")});
    ASSERT_TRUE(newer.result.finished && !newer.result.crashed) << qPrintable(newer.result.err);
    EXPECT_EQ(newer.result.exitCode, 0) << qPrintable(newer.result.out);
    const Judged loaded = judgeBeside(QStringLiteral(NEWER_VERSIONED_FILE), {});
    EXPECT_EQ(errorOf(loaded).value(QStringLiteral("id")).toString(),
              QStringLiteral("wrong-interface"))
        << qPrintable(loaded.result.out);
}

} // namespace
