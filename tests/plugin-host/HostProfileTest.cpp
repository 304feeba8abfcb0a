// plugin-host's "Kelvo host" section: each rule of the host's profile judged
// from the file itself, the verdict claiming the host only when every rule
// passed, and --for-host turning a failed rule into exit status 1. The same
// table runs on the Linux build (an ELF file the host can never load) and on
// the Windows build (a 32-bit DLL built with a newer Qt than the host's).
// Without the host's folder its kit is unknown: the kit rule names the
// plugin's and passes, not compared.

#include "HostProcess.h"
#include "PluginCopies.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
constexpr bool hostsFormat = true; // a 32-bit x86 DLL, as the host loads
#else
constexpr bool hostsFormat = false;
#endif

// Built with the host's own Qt 5.6, a plugin passes the Qt rule as it is.
constexpr bool hostsQt = QT_VERSION < QT_VERSION_CHECK(5, 7, 0);
#define TARN_BUILT_WITH "built with Qt " QT_VERSION_STR "; a Qt 5.6 loader "

// moc writes binary JSON up to Qt 5.11, CBOR from 5.12 on, which the host's
// loader cannot read: then nothing of the metadata passes.
constexpr bool mocWritesBinaryJson = QT_VERSION < QT_VERSION_CHECK(5, 12, 0);

// The sanitizer build is a debug build, and its plugin says so.
#if defined(QT_NO_DEBUG)
constexpr bool releaseBuild = true;
#else
constexpr bool releaseBuild = false;
#endif

QString builtPlugin(const QTemporaryDir&)
{
    return QStringLiteral(TARNCFGREMPLUGIN_FILE);
}

QString sayingQt563(const QTemporaryDir& dir)
{
    return copyWithMetaData(dir, QStringLiteral("qt563-"), [](QJsonObject& meta) {
        meta.insert(QStringLiteral("version"), 0x050603);
    });
}

QString debugFlagSet(const QTemporaryDir& dir)
{
    return copyWithMetaData(dir, QStringLiteral("debug-"),
                            [](QJsonObject& meta) { meta.insert(QStringLiteral("debug"), true); });
}

QString importingAnUnshippedDll(const QTemporaryDir&)
{
    return QStringLiteral(MISSING_DEPENDENCY_PLUGIN_FILE);
}

struct HostCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make;
    QStringList options;
    QMap<QString, bool> passed; // rule id -> passed
    const char* fragment;       // in one of the reasons
};

void PrintTo(const HostCase& c, std::ostream* os)
{
    *os << c.name;
}

const HostCase hostCases[] = {
    {"builtPlugin",
     builtPlugin,
     {},
     {{"platform", hostsFormat},
      {"qt-version", hostsQt},
      {"build", releaseBuild},
      {"imports", hostsFormat},
      {"kit", hostsFormat},
      {"debug", hostsFormat}},
     hostsQt ? TARN_BUILT_WITH "accepts it"
             : TARN_BUILT_WITH "refuses plugins built with a newer Qt"},
    {"metaDataSaysQt563",
     sayingQt563,
     {},
     {{"platform", hostsFormat},
      {"qt-version", true},
      {"build", releaseBuild},
      {"imports", hostsFormat},
      {"kit", hostsFormat},
      {"debug", hostsFormat}},
     "built with Qt 5.6.3"},
    {"debugFlagSet",
     debugFlagSet,
     {},
     {{"platform", hostsFormat},
      {"qt-version", hostsQt},
      {"build", false},
      {"imports", hostsFormat},
      {"kit", hostsFormat},
      {"debug", hostsFormat}},
     "debug build"},
    {"hostUpdatedToTheBuildsQt",
     builtPlugin,
     {QStringLiteral("--host-qt"), QStringLiteral(QT_VERSION_STR)},
     {{"platform", hostsFormat},
      {"qt-version", true},
      {"build", releaseBuild},
      {"imports", hostsFormat},
      {"kit", hostsFormat},
      {"debug", hostsFormat}},
     "accepts it"},
    // Built by moc with Q_PLUGIN_METADATA.
    {"mocBuiltPluginImportingADllTheHostDoesNotShip",
     importingAnUnshippedDll,
     {},
     {{"platform", hostsFormat},
      {"qt-version", mocWritesBinaryJson&& hostsQt},
      {"build", mocWritesBinaryJson&& releaseBuild},
      {"imports", false},
      {"kit", hostsFormat},
      {"debug", hostsFormat}},
     hostsFormat ? "FixtureDependencyToo.dll, which the host does not ship"
                 : "no Windows import directory"},
};

class HostProfile : public ::testing::TestWithParam<HostCase> {
protected:
    QTemporaryDir dir;
};

TEST_P(HostProfile, EachRuleAndTheVerdictAndTheExitStatus)
{
    const HostCase& c = GetParam();
    ASSERT_TRUE(dir.isValid());
    const QString path = c.make(dir);
    bool ready = true;
    for (bool passed : c.passed)
        ready = ready && passed;

    const HostResult json = runHost(QStringList{QStringLiteral("--json")}
                                    << c.options << QStringLiteral("inspect") << path);
    ASSERT_TRUE(json.finished && !json.crashed) << qPrintable(json.err);
    const QJsonObject host = QJsonDocument::fromJson(json.out.toUtf8())
                                 .object()
                                 .value(QStringLiteral("kelvoHost"))
                                 .toObject();
    ASSERT_FALSE(host.isEmpty()) << qPrintable(json.out);
    EXPECT_EQ(host.value(QStringLiteral("ready")).toBool(), ready);
    QMap<QString, bool> passed;
    QString reasons;
    for (const QJsonValue rule : host.value(QStringLiteral("rules")).toArray()) {
        const QJsonObject r = rule.toObject();
        passed.insert(r.value(QStringLiteral("id")).toString(),
                      r.value(QStringLiteral("passed")).toBool());
        reasons += r.value(QStringLiteral("reason")).toString() + QLatin1Char('\n');
    }
    EXPECT_EQ(passed, c.passed) << qPrintable(reasons);
    EXPECT_TRUE(reasons.contains(QLatin1String(c.fragment))) << qPrintable(reasons);

    // The load check alone decides the plain exit status; --for-host adds the rules.
    const HostResult text = runHost(c.options + QStringList{QStringLiteral("inspect"), path});
    const HostResult forHost = runHost(QStringList{QStringLiteral("--for-host")}
                                       << c.options << QStringLiteral("inspect") << path);
    ASSERT_TRUE(text.finished && forHost.finished);
    if (text.exitCode == 0) {
        EXPECT_EQ(forHost.exitCode, ready ? 0 : 1) << qPrintable(forHost.out);
        EXPECT_EQ(text.out.contains(QLatin1String("; ready for the Kelvo host")), ready)
            << qPrintable(text.out);
        // The first word answers for the host too.
        EXPECT_EQ(text.out.contains(QLatin1String("Verdict: OK - ")), ready)
            << qPrintable(text.out);
        EXPECT_EQ(text.out.contains(QLatin1String("Verdict: LOADABLE, NOT READY FOR THE KELVO "
                                                  "HOST - ")),
                  !ready)
            << qPrintable(text.out);
    } else {
        EXPECT_EQ(forHost.exitCode, 1);
    }
    EXPECT_FALSE(text.out.contains(QLatin1String("a Kelvo host can load"))) << qPrintable(text.out);
    EXPECT_TRUE(text.out.contains(QLatin1String("Kelvo host:   32-bit x86 Windows")))
        << qPrintable(text.out);
}

#undef TARN_BUILT_WITH

INSTANTIATE_TEST_SUITE_P(Cases, HostProfile, ::testing::ValuesIn(hostCases),
                         [](const ::testing::TestParamInfo<HostCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(HostProfileOptions, ABadHostQtIsAUsageError)
{
    const HostResult result =
        runHost({QStringLiteral("--host-qt"), QStringLiteral("five"), QStringLiteral("inspect"),
                 QStringLiteral(TARNCFGREMPLUGIN_FILE)});
    ASSERT_TRUE(result.finished && !result.crashed);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(result.err.contains(QLatin1String("--host-qt"))) << qPrintable(result.err);
}

} // namespace
