// The ELF library search against the system's own loader: small libraries
// built here by the compiler, laid out as each rule of ld.so needs, and for
// each library the path plugin-host finds must be the one ldd reports, or
// both must find none.

#include "BinaryFile.h"
#include "Dependencies.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace pluginhost;

namespace {

// Builds libNAME.so in `folder` from a one-function source, linked with
// `flags` (its libraries, its RPATH or RUNPATH).
bool buildLibrary(const QString& folder, const QString& name, const QStringList& flags,
                  const QString& calls = QString())
{
    // Creating a folder that is already there succeeds, so several libraries can share one.
    QDir().mkpath(folder);
    const QString source = QDir(folder).filePath(name + QStringLiteral(".cpp"));
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The call makes a real reference to the other library, so a linker that drops unused
    // libraries keeps it. With name "mid" and calls "leaf" the source declares leaf() and defines
    // mid() as `return leaf() + 1;`.
    const QString body = calls.isEmpty() ? QStringLiteral("return 1;")
                                         : QStringLiteral("return %1() + 1;").arg(calls);
    const QString declaration =
        calls.isEmpty() ? QString() : QStringLiteral("extern \"C\" int %1();\n").arg(calls);
    file.write(
        (declaration + QStringLiteral("extern \"C\" int %1() { %2 }\n").arg(name, body)).toUtf8());
    // Closed before the compiler starts, so that the whole source is on disk when it is read.
    file.close();
    const QString library = QStringLiteral("lib%1.so").arg(name);
    QProcess compiler;
    // The soname is the bare file name, so a library linked against this one records just
    // "libleaf.so" and the loader has to search for it. The flags come after the source because
    // linkers may resolve libraries in order.
    compiler.start(QStringLiteral(TARN_CXX),
                   QStringList{QStringLiteral("-shared"), QStringLiteral("-fPIC"),
                               QStringLiteral("-Wl,-soname,") + library, QStringLiteral("-o"),
                               QDir(folder).filePath(library), source}
                       << flags);
    // A compiler that does not finish in a minute counts as failed, and its exit code is then not
    // looked at.
    const bool built = compiler.waitForFinished(60000) && compiler.exitCode() == 0;
    if (!built)
        ADD_FAILURE() << compiler.readAllStandardError().constData();
    return built;
}

struct Layout {
    QString plugin;           // the file to inspect
    QString workingDirectory; // of the process that loads it
    QString libraryPath;      // LD_LIBRARY_PATH, where set
    // Keeps a variable that is unset apart from one set to an empty text. Layouts written with
    // three values leave it false.
    bool setLibraryPath = false;
};

struct SearchCase {
    const char* name;
    // Builds the libraries under `root` when the test runs, not when the table is set up.
    std::function<Layout(const QString& root)> lay;
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

QString at(const QString& root, const QString& path)
{
    return QDir(root).filePath(path);
}

// Writes the old DT_RPATH tag, which the loader also uses for what the library's own dependencies
// need.
QString rpath(const QString& path)
{
    return QStringLiteral("-Wl,--disable-new-dtags,-rpath,") + path;
}

// Writes DT_RUNPATH instead, which the loader uses only for the direct needs of the library that
// carries it.
QString runpath(const QString& path)
{
    return QStringLiteral("-Wl,--enable-new-dtags,-rpath,") + path;
}

// Tells the linker alone where the library is. Nothing of -L is recorded in the output, so it
// gives the loader no help.
QStringList linksTo(const QString& folder, const QString& name)
{
    return {QStringLiteral("-L") + folder, QStringLiteral("-l") + name};
}

// libleaf in a/; libmid in b/, needing it with no path of its own; the
// plugin needing libmid, with a/ and b/ on the path `onPath` writes.
Layout chainOf(const QString& root, QString (*onPath)(const QString&))
{
    // Built from the bottom up, since each library is linked against the one before. The plugin
    // finds libmid in b/ either way; libleaf in a/ is needed by libmid, so the plugin's RPATH
    // reaches it and its RUNPATH does not.
    buildLibrary(at(root, "a"), "leaf", {});
    buildLibrary(at(root, "b"), "mid", linksTo(at(root, "a"), "leaf"), "leaf");
    buildLibrary(at(root, "p"), "plugin",
                 linksTo(at(root, "b"), "mid") << onPath(at(root, "a") + ":" + at(root, "b")),
                 "mid");
    return Layout{at(root, "p/libplugin.so"), root, QString()};
}

// Some layouts are meant to end with a library not found. The table does not say which: the
// expected result comes from ldd.
const SearchCase searchCases[] = {
    {"rpathServesTheLibrariesBeneath", [](const QString& root) { return chainOf(root, rpath); }},
    {"runpathServesOnlyItsOwnNeeds", [](const QString& root) { return chainOf(root, runpath); }},
    {"emptyRunpathEntryIsTheCurrentFolder",
     [](const QString& root) {
         // "/nonexistent::" splits into a folder that is not there and empty entries. The working
         // folder is c/, which holds libleaf, so only an empty entry read as the current folder
         // finds it.
         buildLibrary(at(root, "c"), "leaf", {});
         buildLibrary(at(root, "p"), "plugin",
                      linksTo(at(root, "c"), "leaf") << runpath(QStringLiteral("/nonexistent::")),
                      "leaf");
         return Layout{at(root, "p/libplugin.so"), at(root, "c"), QString()};
     }},
    {"emptyLibraryPathEntryIsTheCurrentFolder",
     [](const QString& root) {
         // The plugin has no search path of its own here, so libleaf can be found only through the
         // empty entry before the colon in LD_LIBRARY_PATH.
         buildLibrary(at(root, "c"), "leaf", {});
         buildLibrary(at(root, "p"), "plugin", linksTo(at(root, "c"), "leaf"), "leaf");
         return Layout{at(root, "p/libplugin.so"), at(root, "c"), QStringLiteral(":/nonexistent"),
                       true};
     }},
    {"originIsTheRealFilesFolder",
     [](const QString& root) {
         // The plugin is opened through a link in s/. From the real file, $ORIGIN/../lib is r/lib,
         // where libleaf is; from the link's folder it would be a lib/ beside s/, which does not
         // exist.
         buildLibrary(at(root, "r/lib"), "leaf", {});
         buildLibrary(at(root, "r/real"), "plugin",
                      linksTo(at(root, "r/lib"), "leaf")
                          << runpath(QStringLiteral("$ORIGIN/../lib")),
                      "leaf");
         QDir().mkpath(at(root, "s"));
         QFile::link(at(root, "r/real/libplugin.so"), at(root, "s/libplugin.so"));
         return Layout{at(root, "s/libplugin.so"), root, QString()};
     }},
    {"originLookalikeIsNotExpanded",
     [](const QString& root) {
         // A trap for plain text replacement: the plugin lies in p/, so replacing $ORIGIN inside
         // "$ORIGINX" would give the folder pX, and libleaf is waiting there.
         buildLibrary(at(root, "pX"), "leaf", {});
         buildLibrary(at(root, "p"), "plugin",
                      linksTo(at(root, "pX"), "leaf") << runpath(QStringLiteral("$ORIGINX")),
                      "leaf");
         return Layout{at(root, "p/libplugin.so"), root, QString()};
     }},
    {"libAndPlatformTokens",
     [](const QString& root) {
         QProcess loader;
         loader.start(QStringLiteral("/usr/bin/ld.so"), {QStringLiteral("--help")});
         loader.waitForFinished(10000);
         // Takes the first folder the loader itself lists as a system search path, so that libleaf
         // lies where this machine's $LIB may point. With no match the text is empty and libleaf
         // lands in t/ itself.
         const QString first = QRegularExpression(QStringLiteral("\\n\\s*(/\\S+) \\(system search"))
                                   .match(QString::fromLocal8Bit(loader.readAllStandardOutput()))
                                   .captured(1);
         buildLibrary(at(root, "t") + first, "leaf", {});
         buildLibrary(at(root, "u/") + QSysInfo::currentCpuArchitecture(), "mid", {});
         buildLibrary(at(root, "p"), "plugin",
                      linksTo(at(root, "t") + first, "leaf")
                          << linksTo(at(root, "u/") + QSysInfo::currentCpuArchitecture(), "mid")
                          << runpath(at(root, "t") + "/$LIB:" + at(root, "u") + "/${PLATFORM}"),
                      "leaf");
         return Layout{at(root, "p/libplugin.so"), root, QString()};
     }},
    {"namesAreExact",
     [](const QString& root) {
         buildLibrary(at(root, "a"), "leaf", {});
         buildLibrary(at(root, "a"), "LEAF", {});
         buildLibrary(at(root, "p"), "plugin",
                      linksTo(at(root, "a"), "leaf")
                          << linksTo(at(root, "a"), "LEAF") << QStringLiteral("-Wl,--no-as-needed")
                          << runpath(at(root, "a")),
                      "leaf");
         // Removed only after linking, so the plugin may still need libLEAF.so while the folder
         // holds just libleaf.so. A search that ignored case would take the one for the other.
         QFile::remove(at(root, "a/libLEAF.so"));
         return Layout{at(root, "p/libplugin.so"), root, QString()};
     }},
};

// What ldd reports for the project's own libraries of a layout: name -> the
// real file, or empty where not found.
QMap<QString, QString> lddFinds(const Layout& layout)
{
    QProcess ldd;
    ldd.setWorkingDirectory(layout.workingDirectory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Drops a value inherited from whoever runs the tests, which could otherwise add folders to
    // the search.
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    if (layout.setLibraryPath)
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), layout.libraryPath);
    ldd.setProcessEnvironment(environment);
    // Qt hands the loader the plugin's canonical path, and $ORIGIN follows it.
    ldd.start(QStringLiteral("ldd"), {QFileInfo(layout.plugin).canonicalFilePath()});
    ldd.waitForFinished(30000);
    QMap<QString, QString> found;
    // "name => path (0x...)", "name => not found", or "name (0x...)" where
    // the path found is the name itself, relative to the working folder.
    const QRegularExpression line(
        QStringLiteral("^\\s*(lib(?:leaf|mid|LEAF)\\.so)(?: => (.*?))?(?: \\(0x[0-9a-f]+\\))?$"),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromLocal8Bit(ldd.readAllStandardOutput()));
         it.hasNext();) {
        const auto match = it.next();
        const QString where = match.captured(2).isEmpty() ? match.captured(1) : match.captured(2);
        // Paths are made canonical, so that a relative path from ldd and an absolute one from the
        // search compare equal when they mean the same file.
        found.insert(match.captured(1),
                     where == QLatin1String("not found")
                         ? QString()
                         : QFileInfo(QDir(layout.workingDirectory), where).canonicalFilePath());
    }
    return found;
}

class LibrarySearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(LibrarySearch, FindsWhatTheSystemsLoaderFinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Layout layout = GetParam().lay(dir.path());
    // Failed builds do not stop a layout function, so a plugin that was never made is caught here.
    ASSERT_TRUE(QFileInfo::exists(layout.plugin));
    const QMap<QString, QString> expected = lddFinds(layout);
    // Only names in `expected` are collected below, so an empty map would match an empty result
    // and the test would pass without comparing anything.
    ASSERT_FALSE(expected.isEmpty()) << "ldd named none of the libraries";

    const QString directory = QDir::currentPath();
    const QByteArray libraryPath = qgetenv("LD_LIBRARY_PATH");
    // The search runs inside this process, so the process itself must take on the layout's working
    // folder and library path, where ldd got them as settings of its own process.
    QDir::setCurrent(layout.workingDirectory);
    qunsetenv("LD_LIBRARY_PATH");
    if (layout.setLibraryPath)
        qputenv("LD_LIBRARY_PATH", layout.libraryPath.toLocal8Bit());
    const DependencyCheck check = checkDependencies(layout.plugin, readBinaryFile(layout.plugin));
    // Goes back before the temporary folder is deleted, so that later tests do not start in a
    // folder that is gone.
    QDir::setCurrent(directory);
    qputenv("LD_LIBRARY_PATH", libraryPath);

    QMap<QString, QString> found;
    for (const Dependency& library : check.libraries) {
        // Skips system libraries, which lddFinds does not pick out. A library ldd names but the
        // search leaves out is missing from `found`, and the comparison fails.
        if (expected.contains(library.name))
            found.insert(
                library.name,
                library.path.isEmpty()
                    ? QString()
                    : QFileInfo(QDir(layout.workingDirectory), library.path).canonicalFilePath());
    }
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LibrarySearch, ::testing::ValuesIn(searchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
