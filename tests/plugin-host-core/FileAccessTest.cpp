// Whether a named file is there to be read, and if not why, in the file
// system's own terms: each way a path can fail before a byte of it is read,
// and the path that holds a readable file, which passes.

#include "FileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace pluginhost;

namespace {

QString file(const QTemporaryDir& dir, const QString& name)
{
    QString path = QDir(dir.path()).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write("bytes") != 5)
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    return path;
}

QByteArray nonUtf8Name(const QTemporaryDir& dir)
{
    return QFile::encodeName(dir.path()) + "/plugin-\xff.so";
}

struct Access {
    const char* name;
    // Lays out the case in `dir`; returns the path to check.
    std::function<QString(const QTemporaryDir& dir)> make;
    Problem problem;
    // What the reason says; %1 is `dir`'s path.
    const char* says;
    // Root enters every folder and reads every file: the case has nothing
    // to show there.
    bool notAsRoot;
};

void PrintTo(const Access& access, std::ostream* os)
{
    *os << access.name;
}

const Access accesses[] = {
    {"readableFile", [](const QTemporaryDir& d) { return file(d, QStringLiteral("plugin.so")); },
     Problem::None, "", false},
    {"missingPath",
     [](const QTemporaryDir& d) { return QDir(d.path()).filePath(QStringLiteral("gone.so")); },
     Problem::Missing, "no such file", false},
    {"aFolder", [](const QTemporaryDir& d) { return d.path(); }, Problem::Directory,
     "is a directory, not a plugin file", false},
    {"aFileWhereAFolderShouldBe",
     [](const QTemporaryDir& d) {
         return file(d, QStringLiteral("plugins")) + QStringLiteral("/more/plugin.so");
     },
     Problem::Missing, "no such file: %1/plugins on its path is a file, not a folder", false},
#if defined(Q_OS_UNIX)
    {"symbolicLinkLoop",
     [](const QTemporaryDir& d) {
         QString one = QDir(d.path()).filePath(QStringLiteral("one.so"));
         const QString two = QDir(d.path()).filePath(QStringLiteral("two.so"));
         QFile::link(two, one);
         QFile::link(one, two);
         return one;
     },
     Problem::Unreadable, "is a symbolic link that leads back to itself", false},
    {"danglingSymbolicLink",
     [](const QTemporaryDir& d) {
         QString link = QDir(d.path()).filePath(QStringLiteral("plugin.so"));
         QFile::link(QDir(d.path()).filePath(QStringLiteral("gone.so")), link);
         return link;
     },
     Problem::Missing, "is a symbolic link to %1/gone.so, which does not exist", false},
    // Reading a FIFO would block for ever: were it opened, this would hang.
    {"aFifo",
     [](const QTemporaryDir& d) {
         QString fifo = QDir(d.path()).filePath(QStringLiteral("plugin.so"));
         if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
             ADD_FAILURE() << "mkfifo failed";
         return fifo;
     },
     Problem::NotSharedLibrary, "is not a regular file (a FIFO, device or socket)", false},
    // A name that is not UTF-8, as the command line hands it on: Qt cannot
    // open such a file, which is what is said, rather than calling it missing.
    {"aNameThatIsNotUtf8",
     [](const QTemporaryDir& d) {
         const QByteArray name = nonUtf8Name(d);
         FILE* out = std::fopen(name.constData(), "wb");
         if (out == nullptr)
             ADD_FAILURE() << "cannot write the file";
         else
             std::fclose(out);
         return QFile::decodeName(name);
     },
     Problem::Unreadable, "has a name that is not valid in the system's encoding", false},
    // A folder that may not be entered hides the file: unreadable, naming
    // the folder, not missing.
    {"aClosedFolder",
     [](const QTemporaryDir& d) {
         const QString closed = QDir(d.path()).filePath(QStringLiteral("closed"));
         QDir().mkdir(closed);
         file(d, QStringLiteral("closed/plugin.so"));
         QFile::setPermissions(closed, QFileDevice::Permissions());
         return closed + QStringLiteral("/plugin.so");
     },
     Problem::Unreadable, "cannot be reached: the folder %1/closed on its path may not be entered",
     true},
    {"aFileThatMayNotBeRead",
     [](const QTemporaryDir& d) {
         QString path = file(d, QStringLiteral("plugin.so"));
         QFile::setPermissions(path, QFileDevice::Permissions());
         return path;
     },
     Problem::Unreadable, "cannot be read (permission denied?)", true},
#endif
};

class FileAccess : public ::testing::TestWithParam<Access> {
protected:
    void TearDown() override
    {
        // Opened again, so that the folder can be removed.
        const QString closed = QDir(dir.path()).filePath(QStringLiteral("closed"));
        if (QFile::exists(closed))
            QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        // By its bytes: Qt cannot name it to remove it.
        std::remove(nonUtf8Name(dir).constData());
    }

    QTemporaryDir dir;
};

TEST_P(FileAccess, SaysWhyAFileCannotBeRead)
{
    const Access& row = GetParam();
#if defined(Q_OS_UNIX)
    if (row.notAsRoot && geteuid() == 0)
        GTEST_SKIP() << "root may enter every folder and read every file";
#endif
    ASSERT_TRUE(dir.isValid());
    const Failure failure = checkFileAccess(row.make(dir));
    EXPECT_EQ(int(failure.problem), int(row.problem))
        << qPrintable(problemName(failure.problem)) << ": " << qPrintable(failure.reason);
    const QString says = QDir::toNativeSeparators(
        QString::fromUtf8(row.says).replace(QLatin1String("%1"), dir.path()));
    EXPECT_TRUE(failure.reason.contains(says))
        << "no \"" << qPrintable(says) << "\" in \"" << qPrintable(failure.reason) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Paths, FileAccess, ::testing::ValuesIn(accesses),
                         [](const ::testing::TestParamInfo<Access>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
