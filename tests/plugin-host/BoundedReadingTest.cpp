// plugin-host on files that would make a careless reader hold gigabytes, or
// die: tables that multiply, a file of 1 GB, a plugin rewritten while it is
// read. Each gets a verdict and a JSON document, and plugin-host's peak
// resident memory stays under 64 MB.

#include "HostProcess.h"
#include "HostileFiles.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr qint64 boundKb = qint64(64) * 1024;
constexpr qint64 gigabyte = qint64(1) << 30;
#if defined(TARN_SANITIZED)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// The largest resident set of any process this test started and waited
// for: plugin-host, and through it its own children. GoogleTest runs each
// case in a process of its own here.
qint64 peakOfChildrenKb()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage
        .ru_maxrss; // NOLINT(cppcoreguidelines-pro-type-union-access): the system's own type
}

void expectVerdictWithinBound(const QString& file, int exitCode)
{
    const HostResult result = runHost({QStringLiteral("--json"), QStringLiteral("inspect"), file});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, exitCode) << qPrintable(result.err);
    QJsonParseError error{};
    QJsonDocument::fromJson(result.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(result.out);
    // The sanitizers' shadow memory is resident too.
    if (!sanitized) {
        EXPECT_LT(peakOfChildrenKb(), boundKb);
    }
}

QString written(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

class HostileTablesOnDisk : public ::testing::TestWithParam<HostileFileKind> {};

TEST_P(HostileTablesOnDisk, GetAVerdictWithinTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const HostileFile hostile = GetParam().make();
    // Not a plugin of this platform, whatever else: the verdict is "not loadable".
    expectVerdictWithinBound(written(dir, QStringLiteral("hostile.so"), hostile.bytes), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileTablesOnDisk, ::testing::ValuesIn(hostileFileKinds()),
                         [](const ::testing::TestParamInfo<HostileFileKind>& info) {
                             return std::string(info.param.name);
                         });

QByteArray pluginBytes()
{
    QFile plugin(QStringLiteral(TARNCFGREMPLUGIN_FILE));
    EXPECT_TRUE(plugin.open(QIODevice::ReadOnly));
    return plugin.readAll();
}

// Sparse: the file system stores none of the zeros.
QString grownTo(const QString& path, qint64 size)
{
    EXPECT_TRUE(QFile::resize(path, size));
    return path;
}

TEST(LargeFiles, AGigabyteOfZerosIsNotALibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    expectVerdictWithinBound(grownTo(written(dir, QStringLiteral("zeros.so"), {}), gigabyte), 1);
}

TEST(LargeFiles, APluginGrownToAGigabyteStillLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = written(dir, QStringLiteral("libTarnCfgRemPlugin.so"), pluginBytes());
    // Found beside the plugin, as in the build folder.
    QFile::link(QStringLiteral(TARNCFG_FILE), dir.path() + QStringLiteral("/libTarnCfg.so"));
    expectVerdictWithinBound(grownTo(copy, gigabyte), 0);
}

// A build that rewrites the plugin while it is read: the file shrinks to a
// page and grows back, over and over. plugin-host itself never dies of it
// (a child that loads the file may, and is a verdict).
TEST(ChangingFiles, AFileThatShrinksWhileItIsReadNeverEndsTheTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray original = pluginBytes();
    const QString path = written(dir, QStringLiteral("plugin.so"), original);
    const qint64 size = qint64(64) * 1024 * 1024;
    ASSERT_TRUE(QFile::resize(path, size));

    std::atomic<bool> done{false};
    std::thread rewriter([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return;
        while (!done) {
            file.resize(4096);
            file.resize(size);
            file.seek(0);
            file.write(original);
            file.flush();
            // Often enough to meet every reading, and leaving the machine's
            // cores to plugin-host.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int runs = 0;
    int toolDeaths = 0;
    int metTheRewrite = 0;
    // 300 runs; under the sanitizers, where each start costs ten times as
    // much, 60, or more until one met the rewriting.
    const int enough = sanitized ? 60 : 300;
    for (; runs < 300 && (runs < enough || metTheRewrite == 0); ++runs) {
        // Mostly the reading alone, which is plugin-host's own; every tenth
        // run loads the file in a child as well.
        const QStringList reading =
            runs % 10 == 0 ? QStringList() : QStringList{QStringLiteral("--no-load")};
        const HostResult result = runHost(QStringList{QStringLiteral("--json")}
                                          << reading << QStringLiteral("inspect") << path);
        const QJsonObject document = QJsonDocument::fromJson(result.out.toUtf8()).object();
        const bool json = !document.isEmpty();
        // Read while it was cut short: the reading met the rewriting.
        if (document.value(QStringLiteral("error")).toObject().value(QStringLiteral("id")) ==
            QLatin1String("damaged"))
            ++metTheRewrite;
        if (!result.finished || result.crashed || !json) {
            ++toolDeaths;
            ADD_FAILURE() << "run " << runs << ": " << qPrintable(result.err);
            break;
        }
    }
    done = true;
    rewriter.join();
    EXPECT_EQ(toolDeaths, 0);
    EXPECT_GT(metTheRewrite, 0) << "no reading met the file cut short: the loop tried nothing";
}

} // namespace
