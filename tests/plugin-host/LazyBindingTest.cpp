// Lazy binding, held to the real loaders: Qt's loader opens an ELF plugin
// with RTLD_LAZY, so a function called through the PLT that no library
// defines is bound at its first call, and the plugin loads; a name bound at
// load (a function's address taken, a variable, or a file linked -z now)
// refuses it. Each plugin sits beside a copy of its library that lacks the
// name, and is judged by dlopen lazily and eagerly and by Qt's plugin
// loader, each in a process of its own, and by plugin-host. And a need
// that makes ld.so end the process, held to the same loaders.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Judge { DlopenLazy, DlopenNow, QtLoader, QtResolveAll };

// How a child of this process ends as `judge` loads `plugin` (and, for
// Qt, makes its instance), having loaded `preload` by its path where given,
// and then calls the plugin's function `call` where given: 0 done, 1
// refused, 127 where ld.so's own assertion ended it. A child each: a load
// that binds lazily is not undone by a later eager one in one process.
int statusIn(Judge judge, const QString& plugin, const QString& preload = QString(),
             const char* call = nullptr)
{
    const pid_t child = fork();
    if (child == 0) {
        if (!preload.isEmpty() && !dlopen(QFile::encodeName(preload).constData(), RTLD_NOW))
            _exit(2);
        bool loaded = false;
        void* handle = nullptr;
        if (judge == Judge::DlopenLazy || judge == Judge::DlopenNow) {
            handle = dlopen(QFile::encodeName(plugin).constData(),
                            judge == Judge::DlopenLazy ? RTLD_LAZY : RTLD_NOW);
            loaded = handle != nullptr;
        } else {
            QPluginLoader loader(plugin);
            if (judge == Judge::QtResolveAll)
                loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
            loaded = loader.instance() != nullptr;
        }
        if (loaded && call && handle) {
            const auto function = reinterpret_cast<int (*)()>(dlsym(handle, call));
            if (!function)
                _exit(3);
            function();
        }
        _exit(loaded ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
               ? WEXITSTATUS(status)
               : -1;
}

bool loadsIn(Judge judge, const QString& plugin)
{
    return statusIn(judge, plugin) == 0;
}

struct Row {
    const char* name;
    const char* plugin;
    bool loadsLazily; // dlopen(RTLD_LAZY) and Qt's loader
    const char* problem;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

class LazyBinding : public testing::TestWithParam<Row> {};

TEST_P(LazyBinding, TheVerdictIsTheLoaders)
{
    const Row& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plugin =
        QDir(dir.path()).filePath(QFileInfo(QString::fromUtf8(row.plugin)).fileName());
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(row.plugin), plugin));
    const QString lacking = QStringLiteral(LAZY_LACKING_FILE);
    ASSERT_TRUE(QFile::copy(lacking, QDir(dir.path()).filePath(QFileInfo(lacking).fileName())));

    // The real loaders: every row is refused eagerly, and lazily as the row says.
    EXPECT_EQ(loadsIn(Judge::DlopenLazy, plugin), row.loadsLazily);
    EXPECT_FALSE(loadsIn(Judge::DlopenNow, plugin));
    EXPECT_EQ(loadsIn(Judge::QtLoader, plugin), row.loadsLazily);
    EXPECT_FALSE(loadsIn(Judge::QtResolveAll, plugin));

    for (const char* how : {"--no-load", "--json"}) {
        const QStringList noLoad = QString::fromLatin1(how) == QLatin1String("--no-load")
                                       ? QStringList{QStringLiteral("--no-load")}
                                       : QStringList();
        const HostResult result = runHost(QStringList{QStringLiteral("--json")} + noLoad +
                                          QStringList{QStringLiteral("inspect"), plugin});
        ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
        // Not ready either way: the host's process ends at the call.
        EXPECT_EQ(result.exitCode, 1) << qPrintable(result.out);
        const QJsonObject document = QJsonDocument::fromJson(result.out.toUtf8()).object();
        const QJsonObject error = document.value(QStringLiteral("error")).toObject();
        EXPECT_EQ(error.value(QStringLiteral("id")).toString().toStdString(),
                  std::string(row.problem))
            << how;
        EXPECT_EQ(document.contains(QStringLiteral("missingAtFirstCall")), row.loadsLazily) << how;
    }
    const HostResult text =
        runHost({QStringLiteral("inspect"), QStringLiteral("--no-load"), plugin});
    EXPECT_TRUE(text.out.contains(row.loadsLazily ? QLatin1String("Verdict: LOADS, NOT READY - ")
                                                  : QLatin1String("Verdict: NOT LOADABLE - ")))
        << qPrintable(text.out);
    // Bound at load by every loader of a process with LD_BIND_NOW.
    QProcessEnvironment bindNow = QProcessEnvironment::systemEnvironment();
    bindNow.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
    const HostResult eager = runHost(
        {QStringLiteral("--json"), QStringLiteral("--no-load"), QStringLiteral("inspect"), plugin},
        bindNow);
    EXPECT_EQ(QJsonDocument::fromJson(eager.out.toUtf8())
                  .object()
                  .value(QStringLiteral("error"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toString()
                  .toStdString(),
              "missing-symbol");
}

// A folder counts a plugin that loads and ends the host apart from both the
// loadable and the refused.
TEST(LazyBindingFolder, CountsThePluginThatEndsTheHostApart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lacking = QStringLiteral(LAZY_LACKING_FILE);
    for (const QString& file :
         {QStringLiteral(LAZY_CALL_PLUGIN_FILE), QStringLiteral(LAZY_DATA_PLUGIN_FILE), lacking})
        ASSERT_TRUE(QFile::copy(file, QDir(dir.path()).filePath(QFileInfo(file).fileName())));
    const HostResult json = runHost({QStringLiteral("--json"), QStringLiteral("--no-load"),
                                     QStringLiteral("inspect"), dir.path()});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject counts = QJsonDocument::fromJson(json.out.toUtf8())
                                   .object()
                                   .value(QStringLiteral("counts"))
                                   .toObject();
    EXPECT_EQ(counts.value(QStringLiteral("endingHostAtCall")).toInt(), 1) << qPrintable(json.out);
    EXPECT_EQ(counts.value(QStringLiteral("notLoadable")).toInt(), 1) << qPrintable(json.out);
    EXPECT_EQ(counts.value(QStringLiteral("loadable")).toInt(), 0) << qPrintable(json.out);
    const HostResult text =
        runHost({QStringLiteral("--no-load"), QStringLiteral("inspect"), dir.path()});
    EXPECT_TRUE(text.out.contains(QLatin1String(
        "Checked 3 files: 0 loadable, 1 not loadable, 1 loading but ending the host at a call, "
        "1 skipped")))
        << qPrintable(text.out);
}

INSTANTIATE_TEST_SUITE_P(
    Relocations, LazyBinding,
    testing::Values(Row{"call", LAZY_CALL_PLUGIN_FILE, true, "missing-at-first-call"},
                    Row{"callLinkedNow", LAZY_CALL_NOW_PLUGIN_FILE, false, "missing-symbol"},
                    Row{"addressTaken", LAZY_ADDRESS_PLUGIN_FILE, false, "missing-symbol"},
                    Row{"variable", LAZY_DATA_PLUGIN_FILE, false, "missing-symbol"}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A need of name@VERSION that meets the name in the library the need names,
// one with no symbol versions at all: ld.so lets the library pass its
// version check, then fails its own assertion as it binds the name, and
// the process ends (status 127): at load where the name is bound at load,
// at the call where it is called through the PLT.
struct AbortRow {
    const char* name;
    const char* plugin;
    bool atFirstCall;
};

void PrintTo(const AbortRow& row, std::ostream* os)
{
    *os << row.name;
}

class LoaderAbort : public testing::TestWithParam<AbortRow> {};

TEST_P(LoaderAbort, TheProcessEndsWhereLdSoBindsTheName)
{
    const AbortRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString built = QString::fromUtf8(row.plugin);
    const QString plugin = QDir(dir.path()).filePath(QFileInfo(built).fileName());
    ASSERT_TRUE(QFile::copy(built, plugin));
    const QString library =
        QDir(dir.path()).filePath(QFileInfo(QStringLiteral(VERSIONLESS_FILE)).fileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(VERSIONLESS_FILE), library));

    constexpr int aborted = 127;
    EXPECT_EQ(statusIn(Judge::DlopenLazy, plugin, library), row.atFirstCall ? 0 : aborted);
    EXPECT_EQ(statusIn(Judge::DlopenLazy, plugin, library, "tarnFixtureUse"), aborted);
    EXPECT_EQ(statusIn(Judge::DlopenNow, plugin, library), aborted);
    EXPECT_EQ(statusIn(Judge::QtLoader, plugin, library), row.atFirstCall ? 0 : aborted);
    EXPECT_EQ(statusIn(Judge::QtResolveAll, plugin, library), aborted);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    const HostResult result = runHost(
        {QStringLiteral("--json"), QStringLiteral("--no-load"), QStringLiteral("inspect"), plugin},
        environment);
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    EXPECT_EQ(result.exitCode, 1) << qPrintable(result.out);
    const QJsonObject document = QJsonDocument::fromJson(result.out.toUtf8()).object();
    EXPECT_EQ(document.value(QStringLiteral("error"))
                  .toObject()
                  .value(QStringLiteral("id"))
                  .toString()
                  .toStdString(),
              "aborts-system-loader")
        << qPrintable(result.out);
    const char* const when = row.atFirstCall ? "abortingAtFirstCall" : "abortingAtLoad";
    EXPECT_EQ(document.value(QLatin1String(when)).toArray().first().toString().toStdString(),
              "tarnVersioned@TARN_1 in libVersioned.so")
        << qPrintable(result.out);
    const HostResult text =
        runHost({QStringLiteral("--no-load"), QStringLiteral("inspect"), plugin}, environment);
    EXPECT_TRUE(text.out.contains(QLatin1String("Verdict: KILLS THE HOST - ")))
        << qPrintable(text.out);
}

INSTANTIATE_TEST_SUITE_P(
    VersionedNeeds, LoaderAbort,
    testing::Values(AbortRow{"called", OLDER_VERSIONED_PLUGIN_FILE, true},
                    AbortRow{"addressTaken", OLDER_VERSIONED_ADDRESS_PLUGIN_FILE, false}),
    [](const testing::TestParamInfo<AbortRow>& info) { return std::string(info.param.name); });

} // namespace
