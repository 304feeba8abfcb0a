#include "Examine.h"

#include "CompilerKit.h"
#include "DllSearch.h"
#include "FileAccess.h"
#include "FileWords.h"
#include "LoaderRules.h"
#include "MetaDataBlock.h"
#include "QtElfParser.h"
#include "ThisProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QVariantMap>

namespace pluginhost {

namespace {

Failure damaged(const FormatProblem& damage)
{
    Failure failure(Problem::Damaged,
                    QStringLiteral("is damaged: it looks like a shared library but its structure "
                                   "does not hold together (truncated or corrupted copy?); ") +
                        formatProblemText(damage));
    failure.offset = damage.offset;
    return failure;
}

// Judged from the file's own headers, never from the loader's words. A
// Windows DLL judged for the Kelvo host must be one it can map.
Failure checkStructure(const BinaryFile& binary, bool forTheHost)
{
    if (binary.format == BinaryFile::Unknown)
        return Failure(Problem::NotSharedLibrary,
                       QStringLiteral("is not a shared library (no ELF, PE or Mach-O header)"));
    if (binary.problem)
        return damaged(binary.problem);
    const QString built = binary.format == BinaryFile::Pe
                              ? QStringLiteral("%1 Windows").arg(machineText(binary))
                              : machineText(binary);
    if (!binary.isSharedLibrary())
        return Failure(
            Problem::NotSharedLibrary,
            QStringLiteral("is %2 for %1, not a shared library").arg(built, fileKindText(binary)));
    if (forTheHost && !isKelvoHostMachine(binary.machine(), binary.wordSize()))
        return Failure(Problem::WrongArchitecture,
                       QStringLiteral("is built for %1 (%2); the Kelvo host is 32-bit x86 Windows")
                           .arg(built, fileKindText(binary)));
    if (!forTheHost && !binary.loadableHere() && binary.format != BinaryFile::MachO)
        return Failure(Problem::WrongArchitecture,
                       QStringLiteral("is built for %1 (%2); this host is %3")
                           .arg(built, fileKindText(binary), thisPlatformText()));
    return Failure();
}

// What stops Qt's loader before it reads any metadata: a name it takes for
// separate debug information (qlibrary.cpp, updatePluginState), a path the
// system cannot open.
Failure qtRefusesThePath(const QString& path)
{
    if (qtTakesForDebugInformation(path))
        return Failure(Problem::LoadFailed,
                       QStringLiteral("is named *.debug, which Qt takes for separate debug "
                                      "information and never loads; rename it"),
                       QStringLiteral("The shared library was not found."));
#if defined(Q_OS_UNIX)
    // The working folder's own path may already be too long to be named.
    if (QDir::currentPath().isEmpty() ||
        QFile::encodeName(QFileInfo(path).absoluteFilePath()).size() >= unixPathLimit)
        return Failure(Problem::LoadFailed,
                       QStringLiteral("cannot be opened by Qt: its full path is longer than the "
                                      "system's limit of %1 bytes")
                           .arg(unixPathLimit));
#endif
    return Failure();
}

// Qt's own reading of an ELF file's headers, stricter than the system
// loader's in places: a file it calls corrupt never loads as a plugin.
Failure qtElfParserRefuses(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure();
    const QtElfReading reading = readAsQtElfParser(ByteSource(&file), ownWordSize());
    if (!reading.refused())
        return Failure();
    return Failure(Problem::LoadFailed,
                   QStringLiteral("is refused by Qt's loader, whose own reading of ELF headers "
                                  "finds it invalid: %1")
                       .arg(reading.why.isEmpty() ? QStringLiteral("no ELF object") : reading.why),
                   qtElfParserError(reading, path));
}

// Qt reads no metadata from a file whose structure holds.
Failure noMetaData(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && hasAnyMetaDataMarker(ByteSource(&file)))
        return Failure(Problem::LoadFailed,
                       QStringLiteral("carries a Qt plugin metadata block that Qt cannot read"));
    return Failure(
        Problem::NotQtPlugin,
        QStringLiteral("is a shared library but not a Qt plugin: it carries no Qt plugin "
                       "metadata"));
}

QString whereLooked(const Dependency& dependency, const DllSearchOrder* hostOrder, bool pe)
{
    if (!pe)
        return QStringLiteral("looked in %1").arg(searchedText(dependency));
    if (hostOrder)
        return QStringLiteral("Windows looks in the host's folder %1, then the system folders, "
                              "the current folder and on PATH")
            .arg(QDir::toNativeSeparators(hostOrder->executableFolder));
    return QStringLiteral("Windows looks beside the executable, in the system folders, the "
                          "current folder and on PATH");
}

// The names a library lacks (PE), or none of them defines (ELF).
Failure lackingNames(const DependencyCheck& check)
{
    QStringList lacking;
    for (const Dependency& dependency : check.lackingNames())
        lacking << QStringLiteral("%1 from %2 (%3)")
                       .arg(dependency.missingNames.join(QStringLiteral(", ")), dependency.name,
                            QDir::toNativeSeparators(dependency.path));
    if (!check.missingSymbols.isEmpty())
        lacking << QStringLiteral("%1, which none of its libraries defines")
                       .arg(check.missingSymbols.join(QStringLiteral(", ")));
    if (lacking.isEmpty())
        return Failure();
    QString reason = QStringLiteral("imports names its libraries do not export: %1")
                         .arg(lacking.join(QStringLiteral("; ")));
    if (!check.diagnosis.isEmpty())
        reason += QStringLiteral(". ") + check.diagnosis;
    return Failure(Problem::MissingSymbol, reason);
}

// ld.so's own assertion ends the process as it binds a name: at load, or
// at the function's first call, the plugin loaded lazily.
Failure abortsSystemLoader(const QStringList& names, bool atFirstCall)
{
    return Failure(
        Problem::AbortsSystemLoader,
        QStringLiteral("has the system loader end the host's process: it needs %1, and that "
                       "library carries "
                       "no symbol versions (.gnu.version), which the system loader does not "
                       "check when it loads it but asserts on when it binds the name "
                       "(\"Inconsistency detected by ld.so: dl-lookup.c: ... check_match: "
                       "Assertion ... failed!\"), ending the process with status 127 %2; rebuild "
                       "the library with its version script, or the plugin against this one")
            .arg(names.join(QStringLiteral("; ")),
                 atFirstCall ? QStringLiteral("at the function's first call (Qt opens the plugin "
                                              "lazily, so it loads and makes its instance)")
                             : QStringLiteral("as it loads the plugin")));
}

Failure dependencyFailure(const DependencyCheck& check, const DllSearchOrder* hostOrder, bool pe)
{
    QStringList missing;
    for (const Dependency& dependency : check.missing()) {
        QString text = QStringLiteral("%1 (%2)").arg(chainText(dependency),
                                                     whereLooked(dependency, hostOrder, pe));
        if (!dependency.missingBecause.isEmpty())
            text += QStringLiteral("; %1").arg(dependency.missingBecause);
        if (!dependency.elsewhere.isEmpty())
            text +=
                QStringLiteral("; %1 sits beside the plugin, where Windows does not look for "
                               "a plugin's DLLs: put it beside the host's executable (%2) or "
                               "in a folder on PATH")
                    .arg(dependency.name, QDir::toNativeSeparators(
                                              hostOrder ? hostOrder->executableFolder
                                                        : QCoreApplication::applicationDirPath()));
        missing << text;
    }
    if (!missing.isEmpty())
        return Failure(Problem::MissingDependency,
                       QStringLiteral("needs %1 that cannot be found: %2")
                           .arg(missing.size() == 1
                                    ? QStringLiteral("a library")
                                    : QStringLiteral("%1 libraries").arg(missing.size()),
                                missing.join(QStringLiteral("; "))));
    QStringList refused;
    for (const Dependency& dependency : check.notDlls())
        refused << QStringLiteral("%1 is %2 (%3), %4")
                       .arg(chainText(dependency), QDir::toNativeSeparators(dependency.path),
                            dependency.foundBy, dependency.notADll);
    if (!refused.isEmpty())
        return Failure(Problem::InvalidDependency,
                       QStringLiteral("needs %1 that Windows finds but refuses to load (\"is not "
                                      "a valid Win32 application\"): %2; put the library built "
                                      "for the host's machine in its place")
                           .arg(refused.size() == 1
                                    ? QStringLiteral("a library")
                                    : QStringLiteral("%1 libraries").arg(refused.size()),
                                refused.join(QStringLiteral("; "))));
    QStringList versions;
    for (const Dependency& dependency : check.lackingVersions())
        versions << QStringLiteral("%1 of %2 (%3), which defines %4")
                        .arg(dependency.missingVersions.join(QStringLiteral(", ")), dependency.name,
                             QDir::toNativeSeparators(dependency.path),
                             dependency.definedVersions.isEmpty()
                                 ? QStringLiteral("no version")
                                 : dependency.definedVersions.join(QStringLiteral(", ")));
    if (!versions.isEmpty())
        return Failure(Problem::MissingSymbol,
                       QStringLiteral("needs versions of its libraries' symbols that they do not "
                                      "define, which the system loader refuses: %1")
                           .arg(versions.join(QStringLiteral("; "))));
    // Bound at load, in the order ld.so relocates: an assertion of its own
    // ends the process, a name it cannot bind refuses the file.
    if (!check.abortingAtLoad.isEmpty())
        return abortsSystemLoader(check.abortingAtLoad, false);
    const bool lazilyOnly = !check.missingAtFirstCall.isEmpty() && check.lackingNames().isEmpty();
    if (!lazilyOnly) {
        Failure lacking = lackingNames(check);
        if (lacking.failed())
            return lacking;
    }
    // Bound at a function's first call, the file loaded.
    if (!check.abortingAtFirstCall.isEmpty())
        return abortsSystemLoader(check.abortingAtFirstCall, true);
    if (!lazilyOnly)
        return Failure();
    return Failure(
        Problem::MissingAtFirstCall,
        QStringLiteral("calls %1, which none of its libraries defines, and loads all the "
                       "same: Qt's loader opens a plugin lazily (RTLD_LAZY), and the "
                       "system loader binds a function called through the PLT at its first "
                       "call: the plugin loads and makes its instance, and the host's process "
                       "ends (\"symbol lookup error: undefined symbol\") when it first calls "
                       "%2; a host that sets QLibrary::ResolveAllSymbolsHint, or runs with "
                       "LD_BIND_NOW, refuses the load")
            .arg(check.missingAtFirstCall.join(QStringLiteral(", ")),
                 check.missingAtFirstCall.size() == 1 ? QStringLiteral("it")
                                                      : QStringLiteral("one of them")));
}

// Where a Windows DLL's own DLLs are looked for: the host's folder where
// given; judged for the host off Windows, the plugin's own folder stands in
// for it (kept in `standIn`); else this process's own order (none given).
const DllSearchOrder* windowsSearchOrder(const QString& path, const PluginFile& plugin,
                                         const ExamineOptions& options, DllSearchOrder& standIn)
{
    if (plugin.binary.format != BinaryFile::Pe)
        return nullptr;
    if (options.hostOrder || !plugin.judgedForTheHost)
        return options.hostOrder;
    standIn = hostSearchOrder(QFileInfo(path).absolutePath());
    return &standIn;
}

// What in the host's process cannot be a plugin's: a runtime of a kit whose
// C++ is not the host Qt's (MSVC 2013 and 2015 share theirs), or of the
// other build, Qt's own included.
bool foreignToTheHost(const QString& dll, const HostProfile& host, Problem kind)
{
    const QString lower = dll.toLower();
    if (kind == Problem::WrongBuild) {
        const Runtime runtime = kitRuntimeOf(lower);
        return (runtime != Runtime::None && (runtime == Runtime::Debug) != host.debug) ||
               (isQt5Dll(lower) && isDebugQt5Dll(lower) != host.debug);
    }
    const Kit kit = kitOfRuntime(lower);
    const auto msvc = [](Kit of) { return of == Kit::Msvc2013 || of == Kit::Msvc2015; };
    return kit != Kit::Unknown && host.kit != Kit::Unknown && kit != host.kit &&
           !(msvc(kit) && msvc(host.kit));
}

// The kit rule, then the debug rule, where one fails for a kit that is
// known: a file of another kit or build, which no file beside it mends.
Failure brokenRule(const HostCheck& check, const BinaryFile& binary, const QString& who)
{
    const QString kitPrefix = who.isEmpty() ? QStringLiteral("is ") : who + QStringLiteral("is ");
    for (const HostRule& rule : check.rules) {
        if (rule.passed || !rule.foldedInto.isEmpty())
            continue;
        if (rule.id == hostRuleId(HostRuleKind::Kit) && kitOf(binary).kit != Kit::Unknown)
            return Failure(Problem::WrongKit, kitPrefix + rule.reason);
    }
    for (const HostRule& rule : check.rules) {
        if (!rule.passed && rule.foldedInto.isEmpty() && rule.id == hostRuleId(HostRuleKind::Debug))
            return Failure(Problem::WrongBuild, who + rule.reason);
    }
    return Failure();
}

// A library the plugin needs that the host's folder provides, not the
// system, the kit or Qt: TarnCfg.dll and its like, built apart.
bool builtApart(const Dependency& dependency)
{
    const QString lower = dependency.name.toLower();
    return !dependency.path.isEmpty() && !dependency.system && !dependency.takenByName &&
           !dependency.loadedByHost && !isQt5Dll(lower) && kitRuntimeOf(lower) == Runtime::None;
}

} // namespace

PluginFile examinePluginFile(const QString& path, const ExamineOptions& options)
{
    PluginFile plugin;
    plugin.failure = checkFileAccess(path);
    if (plugin.failure.failed())
        return plugin;
    plugin.binary = readBinaryFile(path);
    plugin.read = true;
    // A Windows DLL this system cannot load is judged as the Kelvo host's
    // loader judges it.
    const bool forTheHost = options.judgeForTheHost && plugin.binary.format == BinaryFile::Pe &&
                            !plugin.binary.loadableHere();
    plugin.judgedForTheHost = forTheHost;
    plugin.failure = checkStructure(plugin.binary, forTheHost);
    if (plugin.failure.failed())
        return plugin;

    // Before anything loads it: the host's own plugin scan would die on it,
    // and so would a child of plugin-host's on Qt 5.6.
    if (plugin.binary.hostLoaderOverread > 0) {
        plugin.failure = Failure(
            Problem::CrashesHostLoader,
            QStringLiteral("crashes Qt 5.6's plugin loader: its metadata block's size has Qt 5.6 "
                           "copy %1 bytes from byte 0x%2 of a file of %3 bytes, past the end of "
                           "what it mapped, into memory that is not the file's, where it dies "
                           "unless something else happens to be mapped; the Kelvo host dies when "
                           "it scans its plugins folder, before any plugin's code runs")
                .arg(plugin.binary.hostLoaderOverread)
                .arg(plugin.binary.hostMetaData.offset, 0, 16)
                .arg(QFileInfo(path).size()));
        plugin.failure.offset = plugin.binary.hostMetaData.offset + 8;
        return plugin;
    }

    // The metadata as the judging Qt's loader reads it from the unloaded
    // file, read here without mapping it: none of the plugin's code runs.
    if (!forTheHost)
        plugin.failure = qtRefusesThePath(path);
    if (!forTheHost && !plugin.failure.failed() && plugin.binary.format == BinaryFile::Elf)
        plugin.failure = qtElfParserRefuses(path);
    if (plugin.failure.failed())
        return plugin;
    const QJsonObject& json =
        forTheHost ? plugin.binary.hostMetaDataJson : plugin.binary.metaDataJson;
    if (json.isEmpty()) {
        plugin.failure = noMetaData(path);
        return plugin;
    }
    PluginMetaData& meta = plugin.metaData;
    meta.iid = json.value(QLatin1String("IID")).toString();
    meta.className = json.value(QLatin1String("className")).toString();
    meta.qtVersion = json.value(QLatin1String("version")).toInt();
    meta.debug = json.value(QLatin1String("debug")).toBool();
    // moc leaves the header word of an object it never filled 0, which Qt
    // 5.6 takes for an array once the object stands alone: rebuilt, it is an
    // object again.
    meta.user = QJsonObject::fromVariantMap(
        json.value(QLatin1String("MetaData")).toObject().toVariantMap());
    plugin.hasMetaData = true;
    const int loaderVersion = forTheHost ? options.hostQtVersion : QT_VERSION;
    if (!qtLoaderAccepts(loaderVersion, meta.qtVersion)) {
        plugin.failure = Failure(
            Problem::IncompatibleQt,
            QStringLiteral("was built for Qt %1; %2 runs Qt %3")
                .arg(qtVersionText(meta.qtVersion),
                     forTheHost ? QStringLiteral("the Kelvo host") : QStringLiteral("this host"),
                     forTheHost ? qtVersionText(loaderVersion) : QString::fromLatin1(qVersion())));
        return plugin;
    }
    const bool loaderDebug = forTheHost ? options.hostDebug : QLibraryInfo::isDebugBuild();
    if (!qtLoaderAcceptsBuild(forTheHost || qtChecksPluginBuildHere, loaderDebug, meta.debug)) {
        // The same words from every system: the rule is Qt's on Windows.
        plugin.failure = Failure(
            Problem::WrongBuild,
            QStringLiteral("is a %1 build (its metadata says so), and Qt %2 on Windows loads no "
                           "%1 plugin into a %3 program (\"Cannot mix debug and release "
                           "libraries\"): rebuild it as a %3 build")
                .arg(buildName(meta.debug), qtVersionText(loaderVersion, false),
                     buildName(loaderDebug)));
        return plugin;
    }

    const bool pe = plugin.binary.format == BinaryFile::Pe;
    DllSearchOrder standIn;
    const DllSearchOrder* order = windowsSearchOrder(path, plugin, options, standIn);
    plugin.dependencies = checkDependencies(path, plugin.binary, order);
    plugin.failure = dependencyFailure(plugin.dependencies, order, pe);
    return plugin;
}

Failure causeFirst(const QString& path, const PluginFile& plugin, const HostCheck& host,
                   const ExamineOptions& options)
{
    const Failure& failure = plugin.failure;
    if (failure.problem != Problem::MissingDependency && failure.problem != Problem::MissingSymbol)
        return failure;
    Failure cause = brokenRule(host, plugin.binary, QString());
    for (const Dependency& dependency : plugin.dependencies.libraries) {
        if (cause.failed())
            break;
        if (!builtApart(dependency))
            continue;
        // A library that names no kit's runtime has none to clash with the host's.
        const BinaryFile library = readBinaryFile(dependency.path);
        if (kitOf(library).kit == Kit::Unknown)
            continue;
        cause =
            brokenRule(checkForHost(dependency.path, library, host.profile), library,
                       QStringLiteral("needs %1 (%2), which ")
                           .arg(chainText(dependency), QDir::toNativeSeparators(dependency.path)));
    }
    if (!cause.failed())
        return failure;

    // What follows from the cause: its runtime, which the host's folder
    // lacks and must not be given; what else is wrong, said after it.
    QStringList runtimes;
    DependencyCheck rest = plugin.dependencies;
    rest.libraries.clear();
    for (const Dependency& dependency : plugin.dependencies.libraries) {
        if (dependency.path.isEmpty() &&
            foreignToTheHost(dependency.name, host.profile, cause.problem))
            runtimes << dependency.name;
        else
            rest.libraries << dependency;
    }
    if (!runtimes.isEmpty())
        cause.reason +=
            QStringLiteral("; so Windows finds no %1 in the host's folder: %2, "
                           "which the host's process cannot share, and putting it "
                           "there does not make the plugin work")
                .arg(runtimes.join(QStringLiteral(", ")),
                     cause.problem == Problem::WrongKit ? QStringLiteral("another kit's runtime")
                                                        : QStringLiteral("the other build's"));
    DllSearchOrder standIn;
    const Failure besides =
        dependencyFailure(rest, windowsSearchOrder(path, plugin, options, standIn),
                          plugin.binary.format == BinaryFile::Pe);
    if (besides.problem == Problem::MissingSymbol)
        cause.reason += QStringLiteral("; so it ") + besides.reason;
    else if (besides.failed())
        cause.reason += QStringLiteral("; besides, it ") + besides.reason;
    return cause;
}

} // namespace pluginhost
