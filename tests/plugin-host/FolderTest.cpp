// plugin-host inspect on several files and on a folder, which it scans as
// the host scans its plugins folder: every file Qt's loader would try gets
// a verdict of its own, a library that is no Qt plugin at all is skipped as
// the host skips it, and the exit status is that of the worst verdict.

#include "HostProcess.h"
#include "PluginCopies.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

QString copyInto(const QTemporaryDir& dir, const QString& file)
{
    QString target = QDir(dir.path()).filePath(QFileInfo(file).fileName());
    EXPECT_TRUE(QFile::copy(file, target)) << qPrintable(target);
    return target;
}

QJsonObject jsonOf(const HostResult& result)
{
    return QJsonDocument::fromJson(result.out.toUtf8()).object();
}

QString errorId(const QJsonObject& report)
{
    return report.value(QStringLiteral("error")).toObject().value(QStringLiteral("id")).toString();
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

TEST_F(Folder, WithoutPluginFilesIsAProblemOfItsOwn)
{
    write(dir, QStringLiteral("readme.txt"), "no plugins here\n");

    const HostResult text = runHost({QStringLiteral("inspect"), dir.path()});
    ASSERT_TRUE(text.finished && !text.crashed);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_TRUE(text.err.contains(QDir::toNativeSeparators(dir.path())) &&
                text.err.contains(QLatin1String("no plugin file")))
        << qPrintable(text.err);

    const HostResult json =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), dir.path()});
    EXPECT_EQ(json.exitCode, 1);
    // A folder's document, whatever it holds: the folder's own report in it.
    const QJsonArray reports = jsonOf(json).value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(reports.size(), 1) << qPrintable(json.out);
    const QJsonObject report = reports.first().toObject();
    EXPECT_EQ(errorId(report), QStringLiteral("no-plugins")) << qPrintable(json.out);
    // Nothing was loaded, and nobody chose that: no reason is made up.
    EXPECT_EQ(report.value(QStringLiteral("loadedBy")).toString(),
              QStringLiteral("not loaded; judged for Qt %1").arg(QString::fromLatin1(qVersion())))
        << qPrintable(json.out);
}

TEST_F(Folder, IsNoPluginToRun)
{
    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("run"), dir.path()});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(errorId(jsonOf(result)), QStringLiteral("directory")) << qPrintable(result.out);
}

TEST_F(Folder, EveryPluginFileGetsAVerdictAndTheWorstDecides)
{
    const QString plugin = copyInto(dir, pluginFile);
    const QString other = copyInto(dir, QStringLiteral(OTHER_INTERFACE_PLUGIN_FILE));
    const QString library = copyInto(dir, QStringLiteral(TARNCFG_FILE));
    write(dir, QStringLiteral("notes.txt"), "not a library name, never tried\n");

    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), dir.path()});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 1) << "the plugin of another interface decides";
    const QJsonObject document = jsonOf(result);
    EXPECT_EQ(document.value(QStringLiteral("format")).toInt(), 3);
    const QJsonArray reports = document.value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(reports.size(), 3) << qPrintable(result.out);

    QMap<QString, QJsonObject> byFile;
    for (const QJsonValue report : reports)
        byFile.insert(
            QFileInfo(report.toObject().value(QStringLiteral("file")).toString()).fileName(),
            report.toObject());
    const QJsonObject ours = byFile.value(QFileInfo(plugin).fileName());
    EXPECT_TRUE(ours.value(QStringLiteral("ok")).toBool()) << qPrintable(result.out);
    EXPECT_EQ(errorId(byFile.value(QFileInfo(other).fileName())),
              QStringLiteral("wrong-interface"));
    EXPECT_TRUE(
        byFile.value(QFileInfo(library).fileName()).value(QStringLiteral("skipped")).toBool())
        << qPrintable(result.out);
    // The same counts as the text's last line.
    const QJsonObject counts = document.value(QStringLiteral("counts")).toObject();
    EXPECT_EQ(counts.value(QStringLiteral("checked")).toInt(), 3) << qPrintable(result.out);
    EXPECT_EQ(counts.value(QStringLiteral("loadable")).toInt(), 1);
    EXPECT_EQ(counts.value(QStringLiteral("notLoadable")).toInt(), 1);
    EXPECT_EQ(counts.value(QStringLiteral("skipped")).toInt(), 1);
    const bool oursReady =
        ours.value(QStringLiteral("kelvoHost")).toObject().value(QStringLiteral("ready")).toBool();
    EXPECT_EQ(counts.value(QStringLiteral("ready")).toInt(), oursReady ? 1 : 0);

    // Without the other interface's plugin, the folder passes: the skipped
    // library does not count against it.
    ASSERT_TRUE(QFile::remove(other));
    const HostResult passing = runHost({QStringLiteral("inspect"), dir.path()});
    EXPECT_EQ(passing.exitCode, 0) << qPrintable(passing.out) << qPrintable(passing.err);
    EXPECT_TRUE(passing.out.contains(
        QLatin1String("Checked 2 files: 1 loadable, 0 not loadable, 1 skipped")))
        << qPrintable(passing.out);
}

#if defined(Q_OS_UNIX)
// A name that is not UTF-8 is one Qt's own scan passes over: named, with
// why, and counted, never left out of the count.
TEST_F(Folder, AFileWhoseNameIsNotInTheSystemsEncodingIsNamedAndCounted)
{
    copyInto(dir, pluginFile);
    copyInto(dir, QStringLiteral(OTHER_INTERFACE_PLUGIN_FILE));
    QFile source(pluginFile);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    const QByteArray badName = QFile::encodeName(dir.path()) + "/libbad\xff.so";
    FILE* bad = std::fopen(badName.constData(), "wb");
    ASSERT_NE(bad, nullptr);
    ASSERT_EQ(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), bad), size_t(bytes.size()));
    std::fclose(bad);

    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), dir.path()});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 1);
    const QJsonObject document = jsonOf(result);
    EXPECT_EQ(document.value(QStringLiteral("counts"))
                  .toObject()
                  .value(QStringLiteral("checked"))
                  .toInt(),
              3)
        << qPrintable(result.out);
    bool named = false;
    for (const QJsonValue report : document.value(QStringLiteral("plugins")).toArray()) {
        const QJsonObject error = report.toObject().value(QStringLiteral("error")).toObject();
        if (error.value(QStringLiteral("reason")).toString().contains(QLatin1String("rename it"))) {
            named = true;
            EXPECT_EQ(error.value(QStringLiteral("id")).toString(), QStringLiteral("unreadable"));
        }
    }
    EXPECT_TRUE(named) << qPrintable(result.out);

    const HostResult text = runHost({QStringLiteral("inspect"), dir.path()});
    EXPECT_TRUE(text.out.contains(QLatin1String("Checked 3 files:"))) << qPrintable(text.out);
}
#endif

// A folder whose every library is skipped holds no plugin for the host,
// as an empty one: a problem, whether or not the host's rules are asked for.
TEST_F(Folder, OfLibrariesThatAreNoPluginsIsAProblemAsAnEmptyOne)
{
    copyInto(dir, QStringLiteral(TARNCFG_FILE));
    for (const QStringList& options : {QStringList(), QStringList{QStringLiteral("--for-host")}}) {
        const HostResult result =
            runHost(options + QStringList{QStringLiteral("inspect"), dir.path()});
        ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
        EXPECT_EQ(result.exitCode, 1) << qPrintable(options.join(QLatin1Char(' ')));
        EXPECT_TRUE(result.err.contains(QLatin1String("no Qt plugin among the files checked")))
            << qPrintable(result.err);
    }
}

#if defined(Q_OS_UNIX)
// Where the session names no runtime folder (CI, containers, root), Qt
// would say so in every loading child; plugin-host gives its children one.
TEST_F(Folder, ItsChildrenAddNoNoiseOfQtsRuntimeFolder)
{
    copyInto(dir, pluginFile);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const HostResult result = runHost({QStringLiteral("inspect"), dir.path()}, environment);
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.err);
    EXPECT_FALSE(result.err.contains(QLatin1String("XDG_RUNTIME_DIR"))) << qPrintable(result.err);
}
#endif

// Side by side or one after another, the reports come in the folder's
// order and say the same; slow and fast loads are mixed so that the
// workers finish out of order.
TEST_F(Folder, FilesJudgedSideBySideAreReportedInTheFoldersOrder)
{
    const QStringList plugins{pluginFile, QStringLiteral(OTHER_INTERFACE_PLUGIN_FILE),
                              QStringLiteral(CRASHING_PLUGIN_FILE), QStringLiteral(TARNCFG_FILE)};
    for (int copy = 0; copy < 3; ++copy) {
        for (int i = 0; i < plugins.size(); ++i) {
            const QFileInfo file(plugins.at(i));
            ASSERT_TRUE(QFile::copy(
                file.filePath(),
                QDir(dir.path())
                    .filePath(QStringLiteral("lib%1%2-%3").arg(copy).arg(i).arg(file.fileName()))));
        }
    }
    const auto reports = [this](const char* jobs) {
        const HostResult result =
            runHost({QStringLiteral("--json"), QStringLiteral("--jobs"), QString::fromLatin1(jobs),
                     QStringLiteral("inspect"), dir.path()});
        EXPECT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
        // Each file and its verdict; a crash's own words carry its process number.
        QStringList verdicts;
        for (const QJsonValue report : jsonOf(result).value(QStringLiteral("plugins")).toArray())
            verdicts << QFileInfo(report.toObject().value(QStringLiteral("file")).toString())
                                .fileName() +
                            QLatin1Char(' ') + errorId(report.toObject());
        return verdicts;
    };
    const QStringList oneByOne = reports("1");
    ASSERT_EQ(oneByOne.size(), 12);
    EXPECT_EQ(reports("6"), oneByOne);
}

#if defined(Q_OS_UNIX) && !defined(TARN_SANITIZED)
// Where the system makes no thread (here: a thread's stack, the size of the
// stack limit, does not fit in the address space), the scan goes on with
// the threads it has, down to the calling one, says so once, and never
// waits for a worker that does not exist.
TEST_F(Folder, AScanWhoseWorkersCannotStartGoesOnWithout)
{
    for (const QString& name :
         {QStringLiteral("liba.so"), QStringLiteral("libb.so"), QStringLiteral("libc.so")})
        ASSERT_TRUE(QFile::copy(pluginFile, QDir(dir.path()).filePath(name)));
    const QString script = QStringLiteral("ulimit -v 4000000 && ulimit -s 4100000 && exec \"$0\" "
                                          "--jobs 4 inspect \"$1\"");
    const HostResult result =
        runHostProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script,
                                                   QStringLiteral(PLUGIN_HOST_FILE), dir.path()});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 0) << qPrintable(result.out) << qPrintable(result.err);
    EXPECT_EQ(result.out.count(QStringLiteral(" loads it and casts it to ")), 3)
        << qPrintable(result.out);
    EXPECT_EQ(result.err.count(QStringLiteral("worker threads could start")), 1)
        << qPrintable(result.err);
}
#endif

TEST(SeveralFiles, EachNamedFileCountsAndTheWorstDecides)
{
    const QString good = pluginFile;
    const QString library = QStringLiteral(TARNCFG_FILE);

    const HostResult both = runHost({QStringLiteral("inspect"), good, library});
    ASSERT_TRUE(both.finished && !both.crashed);
    EXPECT_EQ(both.exitCode, 1) << "a named library that is no plugin is not skipped";
    EXPECT_EQ(both.out.count(QStringLiteral("Verdict:")), 2) << qPrintable(both.out);

    const HostResult twice = runHost({QStringLiteral("inspect"), good, good});
    EXPECT_EQ(twice.exitCode, 0) << qPrintable(twice.err);
    EXPECT_EQ(twice.out.count(QStringLiteral(" loads it and casts it to ")), 2)
        << qPrintable(twice.out);
}

} // namespace
