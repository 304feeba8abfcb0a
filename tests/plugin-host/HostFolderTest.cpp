// --host-dir as an integrator meets it: a folder that cannot be read, a
// Qt version given twice, a folder without the host's Qt Core, and one
// whose Qt is another machine's are each said as what they are.

#include "HostProcess.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

class HostFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void place(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    HostResult inspect(const QStringList& options = {})
    {
        return runHost(QStringList{QStringLiteral("--json"), QStringLiteral("--no-load"),
                                   QStringLiteral("--host-dir"), dir.path()} +
                       options + QStringList{QStringLiteral("inspect"), pluginFile});
    }

    QTemporaryDir dir;
};

QJsonObject hostOf(const HostResult& result)
{
    return QJsonDocument::fromJson(result.out.toUtf8())
        .object()
        .value(QStringLiteral("kelvoHost"))
        .toObject();
}

QJsonObject ruleOf(const QJsonObject& host, const QString& id)
{
    for (const QJsonValue rule : host.value(QStringLiteral("rules")).toArray()) {
        if (rule.toObject().value(QStringLiteral("id")).toString() == id)
            return rule.toObject();
    }
    return QJsonObject();
}

#if defined(Q_OS_UNIX)
// Judged as an empty host, it would call every DLL of the host missing.
TEST_F(HostFolder, ThatCannotBeReadIsAUsageErrorNamingIt)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QFile::setPermissions(dir.path(), QFileDevice::Permissions());
    const HostResult result = inspect();
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QLatin1String("cannot be read")) &&
                result.err.contains(QDir::toNativeSeparators(dir.path())))
        << qPrintable(result.err);
}
#endif

// The folder's Qt Core says which Qt the host runs: a second answer is
// refused, never quietly overruled.
TEST_F(HostFolder, BesideHostQtIsRefused)
{
    const HostResult result = inspect({QStringLiteral("--host-qt"), QStringLiteral("5.9")});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 2) << qPrintable(result.out);
    EXPECT_TRUE(result.err.contains(QLatin1String("--host-qt and --host-dir")))
        << qPrintable(result.err);
}

TEST_F(HostFolder, WithoutQtCoreSaysWhatItFellBackTo)
{
    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_TRUE(result.err.contains(QLatin1String("holds no Qt5Core.dll: judged as the default "
                                                  "host (32-bit x86 Windows, Qt 5.6")))
        << qPrintable(result.err);
}

TEST_F(HostFolder, WhoseQtIs64BitIsNamedAsOne)
{
    PeSpec spec;
    spec.pe32Plus = true;
    spec.machine = 0x8664; // x86-64
    spec.name = QStringLiteral("Qt5Core.dll");
    place(QStringLiteral("Qt5Core.dll"), buildPe(spec).bytes);

    const HostResult result = inspect();
    ASSERT_TRUE(result.finished && !result.crashed);
    const QJsonObject host = hostOf(result);
    EXPECT_TRUE(host.value(QStringLiteral("profile"))
                    .toString()
                    .startsWith(QLatin1String("x86-64 Windows (64-bit, not the Kelvo host's")))
        << qPrintable(result.out);
    const QJsonObject platform = ruleOf(host, QStringLiteral("platform"));
    EXPECT_FALSE(platform.value(QStringLiteral("passed")).toBool());
    EXPECT_TRUE(platform.value(QStringLiteral("reason"))
                    .toString()
                    .contains(QLatin1String("holds a 64-bit Qt")))
        << qPrintable(result.out);
}

} // namespace
