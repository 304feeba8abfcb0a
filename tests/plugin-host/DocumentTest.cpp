// What a script relies on in plugin-host's output: the --json document's
// form follows the command line (one file named: its report; a folder or
// several files: "plugins" and "counts", whatever a folder holds), and the
// text says each path and how each library was found in the document's
// own words.

#include "HostProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs plugin-host on real copies of the plugin, usually twice with the same arguments, once with
// --json and once without, and holds the two outputs against each other. Standard output is parsed
// into a QJsonObject, and the checks then read keys from it or search the text for phrases built
// from its values. Folders are built inside a QTemporaryDir belonging to the running test, so no
// test sees another's files.
const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

// Cannot use ASSERT, since it returns a value. A parse error is recorded and an empty object comes
// back, so the caller goes on and its own key checks fail too.
QJsonObject documentOf(const HostResult& result)
{
    QJsonParseError error{};
    QJsonObject document = QJsonDocument::fromJson(result.out.toUtf8(), &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(result.out);
    return document;
}

// A folder in `dir` holding `plugins` copies of the plugin, and a file
// that is no library, which the scan never tries.
QString folderOf(const QTemporaryDir& dir, int plugins)
{
    // The name is fixed, so call this once per temporary folder: a second call would meet the
    // first one's copies, and QFile::copy does not overwrite.
    QString folder = QDir(dir.path()).filePath(QStringLiteral("plugins"));
    EXPECT_TRUE(QDir().mkpath(folder));
    QFile notes(QDir(folder).filePath(QStringLiteral("notes.txt")));
    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
    for (int i = 0; i < plugins; ++i) {
        // The number keeps the copies apart and the plugin's own name stays at the end, extension
        // included: copy 1 of X.dll becomes 1-X.dll.
        const QString copy = QDir(folder).filePath(
            QStringLiteral("%1-%2").arg(i).arg(QFileInfo(pluginFile).fileName()));
        EXPECT_TRUE(QFile::copy(pluginFile, copy)) << qPrintable(copy);
    }
    return folder;
}

// The paths are a function because the table is built before any test runs, when there is no
// temporary folder to fill yet.
struct DocumentCase {
    const char* name;
    std::function<QStringList(const QTemporaryDir&)> paths;
    int reports; // under "plugins"; 0: the one report is the document
};

// googletest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const DocumentCase& documentCase, std::ostream* os)
{
    *os << documentCase.name;
}

const DocumentCase documentCases[] = {
    {"oneFile", [](const QTemporaryDir&) { return QStringList{pluginFile}; }, 0},
    // The folder's own report says it holds none.
    {"folderOfNone", [](const QTemporaryDir& dir) { return QStringList{folderOf(dir, 0)}; }, 1},
    {"folderOfOne", [](const QTemporaryDir& dir) { return QStringList{folderOf(dir, 1)}; }, 1},
    {"folderOfTwo", [](const QTemporaryDir& dir) { return QStringList{folderOf(dir, 2)}; }, 2},
    {"twoFiles",
     [](const QTemporaryDir&) {
         // The same file named twice still counts as two reports; duplicates are not merged.
         return QStringList{pluginFile, pluginFile};
     },
     2},
    {"folderAndFile",
     [](const QTemporaryDir& dir) {
         // One report from the folder's single copy and one from the named file make 2.
         return QStringList{folderOf(dir, 1), pluginFile};
     },
     2},
};

class Documents : public ::testing::TestWithParam<DocumentCase> {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no path is built from an
    // invalid folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

TEST_P(Documents, TakeTheFormTheCommandLineSays)
{
    const DocumentCase& documentCase = GetParam();
    // Called once and used for both runs: the folder must be the same for the two outputs, and
    // building it again would fail on the existing copies.
    const QStringList paths = documentCase.paths(dir);
    const HostResult json =
        runHost(QStringList{QStringLiteral("--json"), QStringLiteral("inspect")} + paths);
    ASSERT_TRUE(json.finished && !json.crashed) << qPrintable(json.err);
    const QJsonObject document = documentOf(json);
    // A missing or non-numeric format reads as 0, so it fails here as well.
    EXPECT_EQ(document.value(QStringLiteral("format")).toInt(), 3) << qPrintable(json.out);

    const HostResult text = runHost(QStringList{QStringLiteral("inspect")} + paths);
    ASSERT_TRUE(text.finished && !text.crashed) << qPrintable(text.err);
    // Compared with each other and not with a fixed code, so the check holds whatever the plugin's
    // verdict is.
    EXPECT_EQ(text.exitCode, json.exitCode);
    // The newline ties the phrase to the start of a line, and the space after the number keeps
    // "Checked 1 " from matching "Checked 12 ".
    const QString counted = QStringLiteral("\nChecked %1 ").arg(documentCase.reports);

    if (documentCase.reports == 0) {
        EXPECT_EQ(document.value(QStringLiteral("file")).toString().toStdString(),
                  QDir::toNativeSeparators(pluginFile).toStdString());
        EXPECT_TRUE(document.value(QStringLiteral("ok")).isBool()) << qPrintable(json.out);
        EXPECT_FALSE(document.contains(QStringLiteral("plugins")) ||
                     document.contains(QStringLiteral("counts")))
            << qPrintable(json.out);
        EXPECT_FALSE(text.out.contains(QLatin1String("\nChecked "))) << qPrintable(text.out);
        return;
    }
    // QJsonObject returns its keys sorted, so one string pins the exact set: an added key fails as
    // surely as a missing one.
    EXPECT_EQ(document.keys().join(QLatin1Char(' ')).toStdString(), "counts format plugins")
        << qPrintable(json.out);
    const QJsonArray reports = document.value(QStringLiteral("plugins")).toArray();
    ASSERT_EQ(reports.size(), documentCase.reports) << qPrintable(json.out);
    for (const QJsonValue report : reports) {
        EXPECT_TRUE(report.toObject().value(QStringLiteral("file")).isString());
        EXPECT_TRUE(report.toObject().value(QStringLiteral("ok")).isBool());
    }
    // Every report counted once, by its verdict; the text's last line says the same.
    const QJsonObject counts = document.value(QStringLiteral("counts")).toObject();
    EXPECT_EQ(counts.keys().join(QLatin1Char(' ')).toStdString(),
              "checked crashingHostLoader endingHostAtCall loadable notLoadable ready skipped")
        << qPrintable(json.out);
    const int checked = counts.value(QStringLiteral("checked")).toInt();
    EXPECT_EQ(checked, reports.size());
    // These four split the reports between them: with two reports they must add up to 2. The
    // counts ready and crashingHostLoader stay out of the sum.
    EXPECT_EQ(counts.value(QStringLiteral("loadable")).toInt() +
                  counts.value(QStringLiteral("notLoadable")).toInt() +
                  counts.value(QStringLiteral("endingHostAtCall")).toInt() +
                  counts.value(QStringLiteral("skipped")).toInt(),
              checked)
        << qPrintable(json.out);
    // One report reads "Checked 1 file: ", two read "Checked 2 files: ". What follows the colon is
    // not compared.
    EXPECT_TRUE(text.out.contains(
        counted + (checked == 1 ? QLatin1String("file: ") : QLatin1String("files: "))))
        << qPrintable(text.out);
}

INSTANTIATE_TEST_SUITE_P(Inspect, Documents, ::testing::ValuesIn(documentCases),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) {
                             // The case's name becomes the end of the test's name, so it must be
                             // unique and hold letters and digits, with no spaces or hyphens.
                             return std::string(info.param.name);
                         });

// The text's value after a label ("Plugin:       x" gives x), or a null string.
QString labelled(const QString& text, const QString& label)
{
    // The first line that starts with the label wins. Trimming drops the padding after the label
    // and the carriage return that Windows line ends leave behind.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(label))
            return line.mid(label.size()).trimmed();
    }
    return QString();
}

// Each library the document lists, as the text says it: where it was found
// and by which rule, in the words of foundBy, or where it was looked for.
void expectTextSaysWhatTheDocumentSays(const QString& text, const QJsonObject& report)
{
    EXPECT_EQ(labelled(text, QStringLiteral("Plugin:")).toStdString(),
              report.value(QStringLiteral("file")).toString().toStdString())
        << qPrintable(text);
    const QJsonArray dependencies = report.value(QStringLiteral("dependencies")).toArray();
    // Without this an empty list would skip the loop and pass. ASSERT leaves this function but not
    // the test that called it.
    ASSERT_FALSE(dependencies.isEmpty()) << qPrintable(text);
    for (const QJsonValue value : dependencies) {
        const QJsonObject dependency = value.toObject();
        const QString foundBy = dependency.value(QStringLiteral("foundBy")).toString();
        QString said;
        // Asked first, because a library that was not found has no path to print. Searched folders
        // A and B give ": not found (looked in A, B)".
        if (!dependency.value(QStringLiteral("found")).toBool()) {
            QStringList searched;
            for (const QJsonValue folder : dependency.value(QStringLiteral("searched")).toArray())
                searched << folder.toString();
            said = QStringLiteral(": not found (looked in %1)")
                       .arg(searched.join(QStringLiteral(", ")));
        } else if (dependency.value(QStringLiteral("takenByName")).toBool()) {
            // A library taken by name is printed with its rule alone, without a path.
            said = QStringLiteral(": ") + foundBy;
        } else {
            // Both values go into one arg call, so a percent sign and digit inside the path are
            // not taken for a placeholder.
            said = QStringLiteral(" -> %1 (%2)")
                       .arg(dependency.value(QStringLiteral("path")).toString(), foundBy);
        }
        // Name and phrase are searched for as one piece, so another library's phrase cannot
        // satisfy the check.
        EXPECT_TRUE(text.contains(dependency.value(QStringLiteral("name")).toString() + said))
            << "no \"" << qPrintable(said) << "\" in\n"
            << qPrintable(text);
    }
    EXPECT_FALSE(text.contains(QLatin1String("(system)"))) << qPrintable(text);
    const QJsonObject host = report.value(QStringLiteral("kelvoHost")).toObject();
    if (host.contains(QStringLiteral("folder"))) {
        EXPECT_TRUE(text.contains(
            QStringLiteral("from %1: ").arg(host.value(QStringLiteral("folder")).toString())))
            << qPrintable(text);
    }
}

class TextAndDocument : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Empty for "plugin". The calls within one test agree, since the folder's path does not
    // change.
    QStringList options() const
    {
        // A host's folder of its own: its path is in both forms too.
        if (qstrcmp(GetParam(), "hostDir") == 0)
            return {QStringLiteral("--no-load"), QStringLiteral("--host-dir"), dir.path()};
        return {};
    }

    QTemporaryDir dir;
};

TEST_P(TextAndDocument, SayTheSame)
{
    const QStringList arguments = options() + QStringList{QStringLiteral("inspect"), pluginFile};
    const HostResult text = runHost(arguments);
    const HostResult json = runHost(QStringList{QStringLiteral("--json")} + arguments);
    ASSERT_TRUE(text.finished && !text.crashed && json.finished && !json.crashed);
    const QJsonObject report = documentOf(json);
    expectTextSaysWhatTheDocumentSays(text.out, report);
    if (!options().isEmpty()) {
        // The folder must come back absolute and with the system's separators, whichever way it
        // was passed.
        EXPECT_EQ(report.value(QStringLiteral("kelvoHost"))
                      .toObject()
                      .value(QStringLiteral("folder"))
                      .toString()
                      .toStdString(),
                  QDir::toNativeSeparators(QDir(dir.path()).absolutePath()).toStdString())
            << qPrintable(json.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Inspect, TextAndDocument, ::testing::Values("plugin", "hostDir"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

#if defined(Q_OS_WIN)
// Named with forward slashes, as CMake and QDir write paths, every path
// comes back in Windows' own form, as a user types it and the text says it.
TEST(Documents, GiveEveryPathInTheSystemsOwnForm)
{
    // A plain TEST does not use the fixture of the same name, so it makes and checks its own
    // folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = folderOf(dir, 1);
    // If the inputs held no forward slash, finding none in the output would prove nothing.
    ASSERT_TRUE(folder.contains(QLatin1Char('/')) && pluginFile.contains(QLatin1Char('/')));
    const HostResult result = runHost({QStringLiteral("--json"), QStringLiteral("--no-load"),
                                       QStringLiteral("--host-dir"), dir.path(),
                                       QStringLiteral("inspect"), folder, pluginFile});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    QStringList paths;
    for (const QJsonValue value : documentOf(result).value(QStringLiteral("plugins")).toArray()) {
        const QJsonObject report = value.toObject();
        // Added without asking whether they exist: a missing value becomes an empty string, which
        // the last loop rejects.
        paths << report.value(QStringLiteral("file")).toString()
              << report.value(QStringLiteral("kelvoHost"))
                     .toObject()
                     .value(QStringLiteral("folder"))
                     .toString();
        for (const QJsonValue dependency : report.value(QStringLiteral("dependencies")).toArray()) {
            const QJsonObject library = dependency.toObject();
            // These two keys are optional, so they are added only when present; an absent one
            // would otherwise count as an empty path and fail.
            if (library.contains(QStringLiteral("path")))
                paths << library.value(QStringLiteral("path")).toString();
            if (library.contains(QStringLiteral("elsewhere")))
                paths << library.value(QStringLiteral("elsewhere")).toString();
            for (const QJsonValue searched : library.value(QStringLiteral("searched")).toArray())
                paths << searched.toString();
        }
    }
    // The two reports give a file and a host folder each, which makes 4, so at least 2 more paths
    // must come from the libraries.
    ASSERT_GE(paths.size(), 6) << qPrintable(result.out);
    for (const QString& path : paths)
        EXPECT_FALSE(path.isEmpty() || path.contains(QLatin1Char('/'))) << qPrintable(path);
}
#endif

} // namespace
