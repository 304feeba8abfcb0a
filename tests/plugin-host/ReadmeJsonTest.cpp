// The README's example of `plugin-host --json inspect` against the real
// output on the built plugin: the same keys at every level, the same types,
// and the same values where they do not depend on the machine, the build
// type or the Qt built with.

#include "HostProcess.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

const QString marker = QStringLiteral("<!-- plugin-host inspect --json");

QJsonObject readmeExample()
{
    QFile file(QStringLiteral(TARN_README_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QString text = QString::fromUtf8(file.readAll());
    const int at = text.indexOf(marker);
    const int open = text.indexOf(QStringLiteral("```json\n"), at);
    const int close = text.indexOf(QStringLiteral("\n```"), open + 8);
    if (at < 0 || open < 0 || close < 0)
        return QJsonObject();
    return QJsonDocument::fromJson(text.mid(open + 8, close - open - 8).toUtf8()).object();
}

// Leaves whose value is the same wherever the suite runs.
const QSet<QString> stableKeys = {
    QStringLiteral("format"),   QStringLiteral("ok"),          QStringLiteral("interface"),
    QStringLiteral("iid"),      QStringLiteral("className"),   QStringLiteral("pluginId"),
    QStringLiteral("showName"), QStringLiteral("description"), QStringLiteral("id"),
    QStringLiteral("profile"),  QStringLiteral("width"),       QStringLiteral("height"),
};

// Keys that only some platforms' files call for: a rule folded into the
// platform rule where the plugin is no Windows DLL (the README's is Linux's).
QStringList keysOf(const QJsonObject& object)
{
    QStringList keys = object.keys();
    keys.removeAll(QStringLiteral("foldedInto"));
    return keys;
}

void expectSameShape(const QJsonValue& documented, const QJsonValue& actual, const QString& key,
                     const QString& path)
{
    ASSERT_EQ(documented.type(), actual.type()) << "type of " << qPrintable(path);
    if (documented.isObject()) {
        const QJsonObject a = documented.toObject();
        const QJsonObject b = actual.toObject();
        EXPECT_EQ(keysOf(a), keysOf(b)) << "keys of " << qPrintable(path);
        for (const QString& name : a.keys()) {
            if (b.contains(name))
                expectSameShape(a.value(name), b.value(name), name, path + QLatin1Char('.') + name);
        }
    } else if (documented.isArray()) {
        const QJsonArray a = documented.toArray();
        const QJsonArray b = actual.toArray();
        // The libraries differ from system to system; each has the same keys.
        if (key == QLatin1String("dependencies")) {
            ASSERT_FALSE(a.isEmpty() || b.isEmpty()) << qPrintable(path);
            expectSameShape(a.at(0), b.at(0), key, path + QStringLiteral("[0]"));
            return;
        }
        ASSERT_EQ(a.size(), b.size()) << "length of " << qPrintable(path);
        for (int i = 0; i < a.size(); ++i)
            expectSameShape(a.at(i), b.at(i), key, QStringLiteral("%1[%2]").arg(path).arg(i));
    } else if (stableKeys.contains(key)) {
        EXPECT_EQ(documented, actual) << "value of " << qPrintable(path);
    }
}

TEST(ReadmeJson, TheExampleIsTheRealOutput)
{
    const QJsonObject documented = readmeExample();
    ASSERT_FALSE(documented.isEmpty()) << "no JSON example after the marker in the README";

    const HostResult result = runHost({QStringLiteral("--json"), QStringLiteral("inspect"),
                                       QStringLiteral(TARNCFGREMPLUGIN_FILE)});
    ASSERT_TRUE(result.finished && !result.crashed);
    ASSERT_EQ(result.exitCode, 0) << qPrintable(result.err);
    const QJsonObject actual = QJsonDocument::fromJson(result.out.toUtf8()).object();
    expectSameShape(documented, actual, QString(), QStringLiteral("document"));
}

} // namespace
