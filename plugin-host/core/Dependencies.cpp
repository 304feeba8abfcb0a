#include "Dependencies.h"

#include "DllSearch.h"
#include "FileWords.h"
#include "LoaderRules.h"
#include "SoSearch.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <mutex>

#if defined(Q_OS_LINUX)
#include <sys/stat.h>
#endif

namespace pluginhost {

namespace {

// Deep enough for a plugin -> TarnCfg -> its own libraries -> theirs.
constexpr int maxDepth = 6;

struct Pending {
    QString name;
    QStringList chain;
    BinaryFile requester;
    QString requesterPath;
    int depth;
    QList<BinaryFile> loaders; // what loaded the requester, nearest first
};

void locateDll(const Pending& pending, const DllSearchOrder& order, Dependency& dependency)
{
    dependency.searched = searchedFolders(order);
    const DllLookup found = findDll(pending.name, order);
    dependency.path = found.path;
    dependency.foundBy = found.foundBy;
    dependency.system = found.system;
    dependency.takenByName = found.takenByName;
    dependency.loadedByHost = found.loadedByHost;
    dependency.missingBecause = found.missingBecause;
    if (dependency.path.isEmpty()) {
        // Qt loads a plugin by its full path; Windows does not search the
        // plugin's folder for the plugin's own DLLs.
        const QFileInfo beside(QFileInfo(pending.requesterPath).absoluteDir(), pending.name);
        if (beside.isFile())
            dependency.elsewhere = beside.absoluteFilePath();
    }
}

void locateSharedObject(const Pending& pending, Dependency& dependency)
{
#if defined(Q_OF_ELF)
    const SoLookup found = findSharedObject(pending.name, pending.requester, pending.loaders);
    dependency.path = found.path;
    dependency.system = found.system;
    dependency.searched = found.searched;
    dependency.foundBy = found.path.isEmpty() ? QString() : found.foundBy;
#else
    Q_UNUSED(pending)
    Q_UNUSED(dependency)
#endif
}

// What says a file changed: its size and when it was last written, read
// without the time-zone work QFileInfo's times cost (glibc's mktime takes a
// lock every worker would wait on).
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const FileStamp& other) const
    {
        return size == other.size && modified == other.modified;
    }
};

FileStamp stampOf(const QString& path)
{
    FileStamp stamp;
#if defined(Q_OS_LINUX)
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        stamp.size = status.st_size;
        stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    }
#else
    const QFileInfo info(path);
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
#endif
    return stamp;
}

// Every plugin of a folder needs the same few libraries: each is read once
// per run, and again only when it changed.
BinaryFile readLibrary(const QString& path)
{
    struct Entry {
        FileStamp stamp;
        BinaryFile library;
    };
    static std::mutex mutex;
    static QHash<QString, Entry> cache;
    const FileStamp stamp = stampOf(path);
    // Read under the lock: the workers of a folder all need the same
    // libraries at once, and one reading serves them all.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = cache.constFind(path);
    if (known != cache.constEnd() && known->stamp == stamp)
        return known->library;
    BinaryFile library = readBinaryFile(path);
    cache.insert(path, {stamp, library});
    return library;
}

// Windows maps a DLL into a process only where it is a PE image for the
// process's machine and word size (the requester's, which was mapped): any
// other file under the name, another system's, an empty or a 64-bit one,
// it refuses as a bad image ("is not a valid Win32 application"). Empty
// where `found` is one; else what it is instead.
QString notADllFor(const BinaryFile& found, const QString& path, const BinaryFile& requester)
{
    if (found.format == BinaryFile::Pe && !found.problem &&
        found.machine() == requester.machine() && found.wordSize() == requester.wordSize())
        return QString();
    const QString wanted = QStringLiteral("not a DLL for %1 Windows").arg(machineText(requester));
    QString what;
    if (found.format == BinaryFile::Unknown)
        what = QFileInfo(path).size() == 0 ? QStringLiteral("an empty file")
                                           : QStringLiteral("no ELF, PE or Mach-O header");
    else if (found.problem)
        what = QStringLiteral("a damaged file (%1)").arg(formatProblemText(found.problem));
    else if (found.format == BinaryFile::Pe)
        what = QStringLiteral("%1 for %2 (%3)")
                   .arg(fileKindText(found), machineText(found),
                        found.wordSize() == 64 ? QStringLiteral("PE32+") : QStringLiteral("PE32"));
    else
        what = QStringLiteral("%1 for %2 (%3)")
                   .arg(fileKindText(found), machineText(found),
                        found.format == BinaryFile::Elf ? QStringLiteral("ELF")
                                                        : QStringLiteral("Mach-O"));
    return QStringLiteral("%1: %2").arg(wanted, what);
}

// GCC's names begin "_Z", MSVC's "?": a plugin that seeks one kind in a
// library exporting the other comes from another compiler.
QString compilerOf(const QStringList& names)
{
    int gcc = 0;
    int msvc = 0;
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("_Z")))
            ++gcc;
        else if (name.startsWith(QLatin1Char('?')))
            ++msvc;
    }
    if (gcc > msvc)
        return QStringLiteral("GCC (MinGW)");
    if (msvc > gcc)
        return QStringLiteral("MSVC");
    return QString();
}

QString diagnose(const Dependency& dependency, const QStringList& exports, const QString& plugin)
{
    const QString wanted = compilerOf(dependency.missingNames);
    const QString offered = compilerOf(exports);
    if (!wanted.isEmpty() && !offered.isEmpty() && wanted != offered)
        return QStringLiteral("%1 was built with %2 and %3 with %4: C++ names and ABIs of two "
                              "compilers never match, so the two can never work together")
            .arg(dependency.chain.value(dependency.chain.size() - 2, plugin), wanted,
                 dependency.name, offered);
    if (isQt5Library(dependency.name))
        return QStringLiteral("%1 is an older Qt than the one %2 was built against")
            .arg(dependency.path.isEmpty() ? dependency.name : dependency.path,
                 dependency.chain.value(dependency.chain.size() - 2, plugin));
    return QString();
}

// Deep enough for any forwarder a real DLL has (kernel32 -> kernelbase).
constexpr int maxForwards = 4;

// Where a forwarder leads, as Windows' loader follows one: the DLL before
// the first dot (".dll" added), loaded by the same search, and the
// function after it, by name or "#ordinal", bound as GetProcAddress binds.
// Empty where it binds or lands in the system's DLLs, taken as they are;
// else what is wrong, for the import's line.
QString followForward(const QString& forward, const DllSearchOrder& order, int depth)
{
    const int dot = forward.indexOf(QLatin1Char('.'));
    const QString dll = forward.left(dot) + QStringLiteral(".dll");
    const QString function = forward.mid(dot + 1);
    if (dot <= 0 || function.isEmpty())
        return QStringLiteral("which names no DLL and function");
    const DllLookup found = findDll(dll, order);
    if (found.path.isEmpty())
        return QStringLiteral("and %1 is not found").arg(dll);
    if (found.system || found.takenByName)
        return QString();
    const BinaryFile target = readLibrary(found.path);
    bool byOrdinal = false;
    const uint ordinal =
        function.startsWith(QLatin1Char('#')) ? function.mid(1).toUInt(&byOrdinal) : 0;
    const PeBinding binding = byOrdinal ? target.pe.exports.bindOrdinal(quint32(ordinal))
                                        : target.pe.exports.bindName(function.toUtf8());
    if (!binding.bound)
        return QStringLiteral("which %1 does not export").arg(dll);
    if (binding.forwardedTo.isEmpty())
        return QString();
    if (depth >= maxForwards)
        return QStringLiteral("which forwards on past %1 DLLs").arg(maxForwards);
    return followForward(binding.forwardedTo, order, depth + 1);
}

// One import's binding judged: missing, or forwarded to where it cannot be
// bound, or bound where the export table could not say.
void judgeBinding(const PeBinding& binding, const QString& import, const DllSearchOrder& order,
                  Dependency& dependency)
{
    if (!binding.bound) {
        dependency.missingNames << import;
        return;
    }
    if (!binding.addressKnown) {
        dependency.uncheckedNames
            << QStringLiteral("%1 (its export address could not be read)").arg(import);
        return;
    }
    if (binding.forwardedTo.isEmpty())
        return;
    const QString fault = followForward(binding.forwardedTo, order, 1);
    if (!fault.isEmpty())
        dependency.missingNames
            << QStringLiteral("%1 (forwarded to %2, %3)").arg(import, binding.forwardedTo, fault);
}

// A PE file imports names and ordinals from a named DLL: each is bound in
// that DLL's exports as Windows' loader binds it, the name's hint tried
// first, a forwarder followed. ELF imports name no library
// (definedNowhere()).
void checkImportedNames(const Pending& pending, const BinaryFile& found,
                        const DllSearchOrder& order, Dependency& dependency)
{
    for (const PeImport& imported : pending.requester.pe.imports) {
        if (imported.dll.compare(pending.name, Qt::CaseInsensitive) != 0)
            continue;
        for (int i = 0; i < imported.functions.size(); ++i) {
            const QString& function = imported.functions.at(i);
            judgeBinding(found.pe.exports.bindName(function.toUtf8(), imported.hints.value(i, -1)),
                         function, order, dependency);
        }
        for (const quint16 ordinal : imported.ordinals)
            judgeBinding(found.pe.exports.bindOrdinal(ordinal),
                         QStringLiteral("ordinal %1").arg(ordinal), order, dependency);
    }
}

// ld.so checks, for each library a file needs, that the library defines
// every version of its symbols the file requires of it, by name and hash
// alike (dl-version.c, match_symbol); a library with no version
// definitions at all it lets pass.
void checkVersions(const Pending& pending, const BinaryFile& found, Dependency& dependency)
{
    if (!found.elf.definesVersions)
        return;
    for (const ElfVersionNeed& need : pending.requester.elf.versionNeeds) {
        if (need.file != pending.name)
            continue;
        for (int i = 0; i < need.versions.size(); ++i) {
            bool defined = false;
            for (int d = 0; d < found.elf.versionDefinitions.size() && !defined; ++d)
                defined = found.elf.versionDefinitions.at(d) == need.versions.at(i) &&
                          found.elf.versionDefinitionHashes.value(d) == need.hashes.value(i);
            if (!defined)
                dependency.missingVersions << need.versions.at(i);
        }
    }
    if (!dependency.missingVersions.isEmpty())
        dependency.definedVersions = found.elf.versionDefinitions;
}

// A library found, by the name the needing file gave it.
struct Found {
    QString name;
    BinaryFile library;
};

// Where ld.so's check_match asserts ("Inconsistency detected by ld.so:
// dl-lookup.c: ... check_match: Assertion ... failed!") and ends the
// process: a need of name@VERSION meets the name in the very library the
// need names, which has no .gnu.version (dl-version.c let it pass, having
// no versions to check).
bool abortsLookup(const ElfImport& wanted, const Found& found)
{
    const ElfFile& elf = found.library.elf;
    const QByteArray& file = wanted.version.file;
    return !file.isEmpty() && !elf.dynamicSymbols.hasVersions() &&
           (file == found.name.toUtf8() || file == elf.soname.toUtf8());
}

// The names the file imports that none of the libraries binds, each at the
// version it needs ("name@VERSION"), as ld.so says "undefined symbol"; and
// those the first library that binds them aborts ld.so on.
QList<ElfImport> definedNowhere(const BinaryFile& file, const QList<Found>& libraries,
                                QList<QPair<ElfImport, QString>>* aborting)
{
    QList<ElfImport> missing;
    for (const ElfImport& wanted : file.elf.dynamicSymbols.imports()) {
        const auto binds = [&wanted](const Found& found) {
            return found.library.elf.dynamicSymbols.binds(wanted);
        };
        const auto first = std::find_if(libraries.begin(), libraries.end(), binds);
        if (first == libraries.end())
            missing << wanted;
        else if (abortsLookup(wanted, *first))
            aborting->append(qMakePair(wanted, first->name));
    }
    return missing;
}

// Whether ld.so binds the file's symbol at a function's first call.
bool boundAtFirstCall(const BinaryFile& file, const ElfImport& wanted)
{
    return ldSoOpensLazily() && !file.elf.bindNow &&
           file.elf.boundAtFirstCall.contains(wanted.symbol);
}

void judgeAborting(const BinaryFile& file, const QList<QPair<ElfImport, QString>>& aborting,
                   DependencyCheck& check)
{
    for (const auto& name : aborting) {
        const QString text = QStringLiteral("%1 in %2").arg(name.first.text(), name.second);
        if (boundAtFirstCall(file, name.first))
            check.abortingAtFirstCall << text;
        else
            check.abortingAtLoad << text;
    }
}

// What the host meets of the names no library binds: where ld.so binds
// every one of them at a function's first call (the file opened lazily,
// not linked -z now, each named by the PLT's jump slots alone), the plugin
// loads and the process ends at that call; one bound at load refuses it.
void judgeMissingNames(const BinaryFile& file, const QList<ElfImport>& missing,
                       DependencyCheck& check)
{
    QStringList atFirstCall;
    for (const ElfImport& wanted : missing) {
        check.missingSymbols << wanted.text();
        if (boundAtFirstCall(file, wanted))
            atFirstCall << wanted.text();
    }
    if (atFirstCall.size() == missing.size())
        check.missingAtFirstCall = atFirstCall;
}

} // namespace

template <typename Keep>
QList<Dependency> DependencyCheck::librariesWhere(Keep keep) const
{
    QList<Dependency> found;
    for (const Dependency& dependency : libraries) {
        if (keep(dependency))
            found << dependency;
    }
    return found;
}

QList<Dependency> DependencyCheck::missing() const
{
    return librariesWhere([](const Dependency& d) { return d.path.isEmpty(); });
}

QList<Dependency> DependencyCheck::notDlls() const
{
    return librariesWhere([](const Dependency& d) { return !d.notADll.isEmpty(); });
}

QList<Dependency> DependencyCheck::lackingNames() const
{
    return librariesWhere([](const Dependency& d) { return !d.missingNames.isEmpty(); });
}

QList<Dependency> DependencyCheck::lackingVersions() const
{
    return librariesWhere([](const Dependency& d) { return !d.missingVersions.isEmpty(); });
}

QList<Dependency> DependencyCheck::listed() const
{
    return librariesWhere(
        [](const Dependency& d) { return d.chain.size() <= 2 || !d.system || d.path.isEmpty(); });
}

QString searchedText(const Dependency& dependency)
{
    // A name with a slash is opened as the path it is, and looked for nowhere.
    if (dependency.searched.isEmpty())
        return QStringLiteral("only the path it names");
    QStringList searched;
    for (const QString& folder : dependency.searched)
        searched << QDir::toNativeSeparators(folder);
    return searched.join(QStringLiteral(", "));
}

QString chainText(const Dependency& dependency)
{
    return dependency.chain.join(QStringLiteral(" -> "));
}

DependencyCheck checkDependencies(const QString& plugin, const BinaryFile& file,
                                  const DllSearchOrder* hostOrder)
{
    DependencyCheck check;
    // A Windows DLL is searched for as a host would search, on any system.
    const bool pe = file.format == BinaryFile::Pe;
    const bool elf = file.format == BinaryFile::Elf;
    if (file.problem || !(file.loadableHere() || (pe && hostOrder)))
        return check;
    check.checked = true;
    const DllSearchOrder order = hostOrder ? *hostOrder : processSearchOrder();
    const QString pluginName = QFileInfo(plugin).fileName();

    QList<Pending> queue;
    for (const QString& name : file.needed())
        queue.append({name, {pluginName, name}, file, plugin, 1, {}});
    QSet<QString> seen;
    QList<Found> closure; // every library found, for ELF's names
    while (!queue.isEmpty()) {
        const Pending pending = queue.takeFirst();
        // ELF names are exact; Windows' are not.
        const QString key = elf ? pending.name : pending.name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);

        Dependency dependency;
        dependency.name = pending.name;
        dependency.chain = pending.chain;
        if (pe)
            locateDll(pending, order, dependency);
        else
            locateSharedObject(pending, dependency);
        if (!dependency.path.isEmpty()) {
            // The system's DLLs are taken as they are, and may not be files here.
            const BinaryFile found =
                pe && dependency.system ? BinaryFile() : readLibrary(dependency.path);
            if (pe && !dependency.system)
                dependency.notADll = notADllFor(found, dependency.path, pending.requester);
            // Refused as an image, it is never bound to, nor are its needs loaded.
            if (!dependency.notADll.isEmpty()) {
                check.libraries.append(dependency);
                continue;
            }
            if (elf)
                checkVersions(pending, found, dependency);
            else if (!dependency.system)
                checkImportedNames(pending, found, order, dependency);
            if (!dependency.missingNames.isEmpty() && check.diagnosis.isEmpty())
                check.diagnosis = diagnose(dependency, found.exports(), pluginName);
            // An ELF file's names may come from any library it loads.
            if (elf)
                closure.append({pending.name, found});
            // What the running host loaded has found all it needs already.
            const bool follow = elf || (!dependency.system && !dependency.loadedByHost);
            if (follow && pending.depth < maxDepth) {
                for (const QString& name : found.needed())
                    queue.append({name, pending.chain + QStringList(name), found, dependency.path,
                                  pending.depth + 1,
                                  QList<BinaryFile>{pending.requester} + pending.loaders});
            }
        }
        check.libraries.append(dependency);
    }
    // ELF binds names from any library: what none of them defines is
    // missing, once every library was found.
    if (elf && check.missing().isEmpty()) {
        QList<QPair<ElfImport, QString>> aborting;
        judgeMissingNames(file, definedNowhere(file, closure, &aborting), check);
        judgeAborting(file, aborting, check);
    }
    return check;
}

} // namespace pluginhost
