// A metadata block whose declared size runs past the file: Qt 5.6's loader
// copies what the size says out of the file it mapped, and dies past the
// last mapped page, in its plugin scan, before any plugin code runs. Qt
// 5.15 checks the size. plugin-host names such a file before anything
// loads it, and this build's own Qt loader is the judge of where the line
// lies.

#include "ExpectedMetaData.h"
#include "HostProcess.h"
#include "PluginCopies.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

constexpr qint64 pageSize = 4096;

// What Qt 5.6's loader does: past the mapped pages it reads whatever lies
// beyond, a mapping of something else for a little while, and dies soon
// after.
enum class Qt56Loader { Lives, Dies, MayLive };

struct DeclaredSize {
    const char* name;
    // From the file's size and the offset of the block's first byte.
    std::function<quint32(qint64 fileSize, qint64 block)> size;
    Qt56Loader qt56;
};

void PrintTo(const DeclaredSize& row, std::ostream* os)
{
    *os << row.name;
}

qint64 mappedEnd(qint64 fileSize)
{
    return (fileSize + pageSize - 1) / pageSize * pageSize;
}

const DeclaredSize declaredSizes[] = {
    {"theBlocksOwn", nullptr, Qt56Loader::Lives},
    {"pastTheBlockWithinTheFile",
     [](qint64 fileSize, qint64 block) { return quint32(fileSize - block - 8 - 16); },
     Qt56Loader::Lives},
    // Qt reads the zeros after the file's end within its last page.
    {"toTheLastMappedByte",
     [](qint64 fileSize, qint64 block) { return quint32(mappedEnd(fileSize) - block - 8); },
     Qt56Loader::Lives},
    {"oneBytePastTheMappedPages",
     [](qint64 fileSize, qint64 block) { return quint32(mappedEnd(fileSize) - block - 8 + 1); },
     Qt56Loader::MayLive},
    {"sixteenMegabytesPastTheFile",
     [](qint64 fileSize, qint64 block) { return quint32(fileSize - block + (16 << 20)); },
     Qt56Loader::Dies},
    {"theLargestCopy", [](qint64, qint64) { return quint32(0x7ffffff7); }, Qt56Loader::Dies},
    // Size and header past 2^31 are a negative int: Qt copies a C string.
    {"aCopyTakenForACString", [](qint64, qint64) { return quint32(0x7ffffff8); },
     Qt56Loader::Lives},
    // Size and header wrap around 2^32 to a copy of nothing.
    {"aSizeThatWrapsToNothing", [](qint64, qint64) { return quint32(0xfffffff8); },
     Qt56Loader::Lives},
};

class DeclaredMetaDataSize : public ::testing::TestWithParam<DeclaredSize> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QByteArray data = readAll(QStringLiteral(TARNCFGREMPLUGIN_FILE));
        const int marker = data.lastIndexOf(metaDataMarker);
        ASSERT_GE(marker, 0);
        const int block = marker + int(metaDataMarkerSize);
        if (GetParam().size) {
            const quint32 size = GetParam().size(data.size(), block);
            qToLittleEndian(size, reinterpret_cast<uchar*>(data.data()) + block + 8);
        }
        file = write(dir, QFileInfo(QStringLiteral(TARNCFGREMPLUGIN_FILE)).fileName(), data);
        // A folder of two, which the scan sums up.
#if defined(Q_OS_WIN)
        const QString intact = QStringLiteral("Intact.dll");
#else
        const QString intact = QStringLiteral("libIntact.so");
#endif
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TARNCFGREMPLUGIN_FILE), QDir(dir.path()).filePath(intact)));
    }

    QTemporaryDir dir;
    QString file;
};

TEST_P(DeclaredMetaDataSize, IsNamedWhereQt56sLoaderDiesOnIt)
{
    const HostResult result =
        runHost({QStringLiteral("--json"), QStringLiteral("inspect"), dir.path()});
    ASSERT_TRUE(result.finished && !result.crashed) << qPrintable(result.err);
    const QJsonObject document = QJsonDocument::fromJson(result.out.toUtf8()).object();
    QStringList ids;
    for (const QJsonValue report : document.value(QStringLiteral("plugins")).toArray())
        ids << report.toObject()
                   .value(QStringLiteral("error"))
                   .toObject()
                   .value(QStringLiteral("id"))
                   .toString();
    EXPECT_EQ(ids.count(QStringLiteral("crashes-host-loader")),
              GetParam().qt56 != Qt56Loader::Lives ? 1 : 0)
        << qPrintable(result.out);
    EXPECT_EQ(document.value(QStringLiteral("counts"))
                  .toObject()
                  .value(QStringLiteral("crashingHostLoader"))
                  .toInt(),
              GetParam().qt56 != Qt56Loader::Lives ? 1 : 0);
    if (GetParam().qt56 == Qt56Loader::Lives)
        return;
    EXPECT_EQ(result.exitCode, 1);
    const HostResult text = runHost({QStringLiteral("inspect"), dir.path()});
    EXPECT_TRUE(text.out.contains(
        QLatin1String("The Kelvo host dies when it scans this folder: 1 file crashes Qt 5.6's "
                      "plugin loader: ")))
        << qPrintable(text.out);
}

// The judge: this build's own Qt loader, in the host stand-in's plugin scan
// of the folder, which reads the file's metadata before it loads anything.
TEST_P(DeclaredMetaDataSize, KillsThisBuildsLoaderOnlyIfItIsQt56s)
{
    QTemporaryDir host;
    ASSERT_TRUE(host.isValid());
    const QString program =
        QDir(host.path()).filePath(QFileInfo(QStringLiteral(HOST_STANDIN_FILE)).fileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(HOST_STANDIN_FILE), program));
    ASSERT_TRUE(QDir(host.path()).mkdir(QStringLiteral("plugins")));
    ASSERT_TRUE(QFile::copy(
        file, QDir(host.path()).filePath(QStringLiteral("plugins/") + QFileInfo(file).fileName())));
    const HostResult result = runHostProgram(program, {});
    ASSERT_TRUE(result.finished);
    // The stand-in's own answers are 0 and 1; Windows ends a process that
    // faults with its exception's code, and an allocation Qt cannot make
    // aborts it.
    const bool died = result.crashed || (result.exitCode != 0 && result.exitCode != 1);
    const bool qt56 = QT_VERSION < QT_VERSION_CHECK(5, 7, 0);
    if (qt56 && GetParam().qt56 == Qt56Loader::MayLive)
        return;
    EXPECT_EQ(died, qt56 && GetParam().qt56 == Qt56Loader::Dies)
        << qPrintable(result.out) << qPrintable(result.err);
}

INSTANTIATE_TEST_SUITE_P(Rows, DeclaredMetaDataSize, ::testing::ValuesIn(declaredSizes),
                         [](const ::testing::TestParamInfo<DeclaredSize>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
