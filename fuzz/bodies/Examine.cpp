#include "Common.h"
#include "FuzzBodies.h"
#include "FuzzCheck.h"
#include "ScratchFile.h"

#include "BinaryFile.h"
#include "Examine.h"
#include "HostProfile.h"
#include "HostRules.h"
#include "Verdict.h"
#include "VerdictJson.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <vector>

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "examine";

// Between the files of one input: the plugin first, then each library it
// needs, in the order it names them.
const QByteArray fileSeparator = QByteArrayLiteral("TARNFILE");
constexpr int mostFiles = 8;

// A needed library's file name in the folder, where it can be one.
QString fileNameOf(const QString& needed)
{
    const QString name = QFileInfo(needed).fileName();
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

// The file's bytes read a block at a time, as examine reads them, and read
// from memory: the two readers of one file agree.
void checkBothReadings(const QString& path, const QByteArray& bytes)
{
    const BinaryFile fromFile = readBinaryFile(path);
    // Exactly the bytes, with nothing after them to hide a read past the end.
    const std::vector<uchar> exact(bytes.cbegin(), bytes.cend());
    const BinaryFile fromMemory = readBinaryBytes(exact.data(), qint64(exact.size()), path);
    requireNamedDamage(fromMemory.problem, bytes.size(), target);
    require(fromFile.format == fromMemory.format &&
                fromFile.problem.kind == fromMemory.problem.kind &&
                fromFile.problem.offset == fromMemory.problem.offset,
            target, "a file read in blocks is read as its bytes are in memory");
    require(fromFile.needed() == fromMemory.needed() &&
                fromFile.exports() == fromMemory.exports() &&
                fromFile.undefinedSymbols() == fromMemory.undefinedSymbols() &&
                fromFile.searchPath() == fromMemory.searchPath(),
            target, "a file read in blocks names what its bytes in memory name");
    require(fromFile.metaData.bytes == fromMemory.metaData.bytes &&
                fromFile.hostMetaData.bytes == fromMemory.hostMetaData.bytes &&
                fromFile.metaDataJson == fromMemory.metaDataJson &&
                fromFile.hostReadsMetaData == fromMemory.hostReadsMetaData,
            target, "a file read in blocks carries the metadata its bytes in memory carry");
    if (fromMemory.format == BinaryFile::Elf && !fromMemory.problem)
        require(elfLoadableHere(path) == fromMemory.loadableHere(), target,
                "the loader's first check and the whole reading agree on where a file loads");
}

// A verdict names a problem with its reason, or none.
void checkVerdict(const PluginFile& plugin, qint64 fileSize)
{
    const Failure& failure = plugin.failure;
    if (failure.failed())
        require(!problemName(failure.problem).isEmpty() && !failure.reason.isEmpty(), target,
                "a failure names its problem and says why");
    require(failure.offset >= -1 && failure.offset <= fileSize, target,
            "a failure's place lies inside the file");
    for (const Dependency& library : plugin.dependencies.libraries)
        require(!library.name.isEmpty() && !library.chain.isEmpty(), target,
                "each library found is named with the chain that needs it");
}

// The verdict as the child hands it to plugin-host: JSON text, read back.
void checkVerdictJson(const PluginFile& plugin)
{
    const QByteArray text = QJsonDocument(failureJson(plugin.failure)).toJson();
    const Failure back = failureFromJson(QJsonDocument::fromJson(text).object());
    require(back.problem == plugin.failure.problem && back.reason == plugin.failure.reason &&
                back.offset == plugin.failure.offset,
            target, "a verdict read back from its JSON is the verdict");
    for (const Dependency& library : plugin.dependencies.libraries)
        require(!dependencyJson(library).isEmpty(), target, "each library has its JSON");
}

void checkHostRules(const HostCheck& check)
{
    for (const HostRule& rule : check.rules)
        require(!rule.id.isEmpty() && (rule.passed || !rule.reason.isEmpty()), target,
                "each host rule has its id, and a failed one says why");
}

} // namespace

// A whole examination of one plugin file with its libraries beside it: an
// ELF plugin's in its own folder (its RUNPATH may name $ORIGIN), a Windows
// DLL's in a host's folder, judged for that host.
int examine(const uchar* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const QList<QByteArray> files = piecesOf(input, fileSeparator, mostFiles);
    const QByteArray& plugin = files.first();
    const bool windows = plugin.startsWith("MZ");
    clearScratchFolder();
    const QDir scratch(scratchFolder());
    const QString hostFolder = scratch.filePath(QStringLiteral("host"));
    require(!windows || scratch.mkpath(QStringLiteral("host")), target, "a host folder is made");
    const QString pluginPath = writeScratchFile(
        windows ? QStringLiteral("plugin.dll") : QStringLiteral("plugin.so"), plugin);
    require(!pluginPath.isEmpty(), target, "the plugin's file is written");
    checkBothReadings(pluginPath, plugin);

    const QStringList needed = readBinaryFile(pluginPath).needed();
    for (int i = 1; i < files.size() && i - 1 < needed.size(); ++i) {
        const QString name = fileNameOf(needed.at(i - 1));
        if (name.isEmpty() || name == QFileInfo(pluginPath).fileName())
            continue;
        // A name the system takes no file by is missing, as it would be.
        writeScratchFile(windows ? QStringLiteral("host/") + name : name, files.at(i));
    }

    ExamineOptions options;
    HostSetup host;
    if (windows) {
        host = hostInFolder(hostFolder, HostProfile());
        options.judgeForTheHost = true;
        options.hostOrder = host.folderOrder();
    }
    const PluginFile examined = examinePluginFile(pluginPath, options);
    checkVerdict(examined, plugin.size());
    checkVerdictJson(examined);
    if (examined.read)
        checkHostRules(checkForHost(pluginPath, examined.binary, host.profile));
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
