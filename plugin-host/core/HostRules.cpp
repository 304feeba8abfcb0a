/*
 * Judges one plugin file against a host profile and says for each rule whether it passed and why.
 * The checkForHost overloads differ only in how they come by the file's facts; each ends in
 * checkFacts, which hands the same facts and profile to the rule functions, none of which looks at
 * another's result. checkFacts then goes over the finished list and ties follow-on failures to the
 * platform rule. HostCheck's methods answer from that list; ready() also asks for loadable, which
 * stays true unless the caller clears it.
 */
#include "HostRules.h"

#include "BinaryFile.h"
#include "FileWords.h"
#include "LoaderRules.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace pluginhost {

namespace {

// What the host deploys beside its plugins: Qt Core and TarnCfg, the
// system, and its kit's compiler runtime (any kit's, where the kit is not
// known), in the host's own build; where its folder is known, whatever DLL
// that folder holds.
bool shipped(const QString& dll, const HostProfile& host)
{
    // Lower case first: isWindowsSystemDll and folderDlls both hold lower-case names, while an
    // import directory may spell a DLL in any case.
    const QString name = dll.toLower();
    // Both build and kit must fit. For a release host whose kit is not known, any kit's release
    // runtime counts as shipped, but a debug runtime does not, unless the host's folder holds it.
    const bool hostsRuntime =
        kitRuntimeOf(name) == (host.debug ? Runtime::Debug : Runtime::Release) &&
        (host.kit == Kit::Unknown || kitOfRuntime(name) == host.kit);
    return name == qtCoreDll(host.debug).toLower() || name == QLatin1String("tarncfg.dll") ||
           isWindowsSystemDll(name) || hostsRuntime || isApiSetName(name) ||
           host.folderDlls.contains(name);
}

// What every rule is given. Where readable is false, binary is a default BinaryFile that says
// nothing of the file, so platformRule and checkFacts test readable before they rely on it.
struct FileFacts {
    QString path;
    bool readable = false;
    BinaryFile binary;
};

// A folder's path as the system resolves it, where it exists; in full
// otherwise (on Windows with its drive, as a file's folder is given).
QString resolvedFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // canonicalFilePath resolves symbolic links and is empty for a path that does not exist. Both
    // sides of a comparison have to come through here, or one folder reached by two paths would
    // count as two.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Windows compares paths without case.
#if defined(Q_OS_WIN)
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

bool isBelow(const QString& folder, const QString& above)
{
    // The added slash keeps a sibling such as /host/plugins-old from counting as below
    // /host/plugins. A folder is not below itself either, so callers compare for equality first.
    return folder.startsWith(above + QLatin1Char('/'), pathCase);
}

// The host lists its plugins folder itself for plugins, as Qt's loader is
// given it: not the folders below it, nor any other (the host stand-in does
// the same). Judged where the host's folder is given.
HostRule locationRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::Location), false, QString()};
    const QString folder = resolvedFolder(QFileInfo(facts.path).absolutePath());
    const QString plugins = resolvedFolder(profile.pluginsFolder);
    const QString host = resolvedFolder(profile.folder);
    const QString shown = QDir::toNativeSeparators(folder);
    // Equality, not isBelow: a plugin in a subfolder of the plugins folder fails, as the host does
    // not look there.
    rule.passed = folder.compare(plugins, pathCase) == 0;
    if (rule.passed) {
        rule.reason = QStringLiteral("lies in the host's plugins folder %1").arg(shown);
        return rule;
    }
    // From the narrowest place to the widest. With the host in C:/host and its plugins in
    // C:/host/plugins, a plugin in C:/host/plugins/extra lies below both, so the plugins folder
    // must be asked about before the host's; C:/host/other then gets the third text and D:/other
    // the last.
    const QString where =
        folder.compare(host, pathCase) == 0
            ? QStringLiteral("lies in the host's own folder %1").arg(shown)
        : isBelow(folder, plugins)
            ? QStringLiteral("lies in %1, below the host's plugins folder").arg(shown)
        : isBelow(folder, host)
            ? QStringLiteral("lies in %1, not the host's plugins folder").arg(shown)
            : QStringLiteral("lies in %1, outside the host's folder %2")
                  .arg(shown, QDir::toNativeSeparators(host));
    rule.reason = QStringLiteral("%1; the host loads plugins from its plugins folder %2 alone "
                                 "(not from the folders below it): put it there, or name "
                                 "another plugins folder with --plugins-dir")
                      .arg(where, QDir::toNativeSeparators(plugins));
    return rule;
}

HostRule platformRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::Platform), false, QString()};
    // Asked before the file is looked at: where the host's folder holds a Qt for another machine,
    // this rule fails for any plugin, and the reason names the host's Qt rather than the file.
    if (!profile.isKelvoHostsMachine()) {
        rule.reason = QStringLiteral("the host's folder holds a %1-bit Qt (%2): not the Kelvo "
                                     "host's, a 32-bit x86 Windows program")
                          .arg(profile.wordSize)
                          .arg(QDir::toNativeSeparators(profile.qtCore));
        return rule;
    }
    const QString host = QStringLiteral("the host is a 32-bit x86 Windows program");
    const BinaryFile& binary = facts.binary;
    // Each test relies on the ones before it: the format means something only for a file that was
    // read, and the kind and machine are put into words only once the structure is known to hold.
    if (!facts.readable) {
        rule.reason = QStringLiteral("a file that cannot be read; %1").arg(host);
    } else if (binary.format == BinaryFile::Unknown) {
        rule.reason = QStringLiteral("not a shared library; %1").arg(host);
    } else if (binary.problem) {
        rule.reason =
            QStringLiteral("a damaged file (%1); %2").arg(formatProblemText(binary.problem), host);
    } else if (binary.format != BinaryFile::Pe) {
        rule.reason = QStringLiteral("%1 for %2 (%3); %4")
                          .arg(fileKindText(binary), machineText(binary),
                               binary.format == BinaryFile::Elf ? QStringLiteral("ELF")
                                                                : QStringLiteral("Mach-O"),
                               host);
    } else {
        const QString kind =
            QStringLiteral("%1 for %2").arg(fileKindText(binary), machineText(binary));
        const bool hostsMachine = binary.machine() == kelvoHostMachine;
        // Three things must hold together: the x86 machine, a 32-bit word size and a shared
        // library. A 32-bit x86 program that is no DLL therefore fails, with the last of the
        // reasons below.
        rule.passed =
            isKelvoHostMachine(binary.machine(), binary.wordSize()) && binary.isSharedLibrary();
        if (rule.passed)
            rule.reason = kind;
        else if (hostsMachine && binary.wordSize() != 32)
            rule.reason = QStringLiteral("%1 in a 64-bit (PE32+) image, which Windows refuses; %2")
                              .arg(kind, host);
        else
            rule.reason = QStringLiteral("%1; %2, which loads DLLs").arg(kind, host);
    }
    return rule;
}

HostRule qtRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::QtVersion), false, QString()};
    const QString loader =
        QStringLiteral("a Qt %1 loader").arg(qtVersionText(profile.qtVersion, false));
    const BinaryFile& binary = facts.binary;
    // moc's form from Qt 5.12 on, which a Qt 5.6 loader never looks for.
    const bool cbor = !binary.hostReadsMetaData && binary.metaData.form == MetaDataBlock::Cbor;
    // Told apart from a file with no metadata at all, so that the reason can say why. The rule
    // fails in either case, also for a host of Qt 5.12 or later; only the wording changes with the
    // host's version.
    if (cbor) {
        rule.reason =
            profile.qtVersion < 0x050c00
                ? QStringLiteral("its metadata is in the CBOR form of Qt 5.12 and later, which "
                                 "%1 cannot read")
                      .arg(loader)
                : QStringLiteral("its metadata is in the CBOR form of Qt 5.12 and later; "
                                 "only the binary JSON form is judged here");
        return rule;
    }
    if (!binary.hostReadsMetaData) {
        rule.reason =
            QStringLiteral("carries no Qt 5 plugin metadata that %1 can read").arg(loader);
        return rule;
    }
    // A missing version, or one that is no number, reads as 0. Its major version 0 then differs
    // from the host's 5, and the rule fails.
    const int version = binary.hostMetaDataJson.value(QLatin1String("version")).toInt();
    const QString built = QStringLiteral("built with Qt %1").arg(qtVersionText(version, true));
    // Versions are 0xMMmmpp. For a host at 0x050600, a plugin at 0x050603 passes because the patch
    // byte is masked off, one at 0x050700 fails because 0x0700 is above 0x0600, and one at
    // 0x040806 fails on its major version.
    rule.passed = qtLoaderAccepts(profile.qtVersion, version);
    if (rule.passed)
        rule.reason = QStringLiteral("%1; %2 accepts it").arg(built, loader);
    else if ((version & 0xff0000) != (profile.qtVersion & 0xff0000))
        rule.reason = QStringLiteral("%1; %2 accepts only Qt %3 plugins")
                          .arg(built, loader)
                          .arg(profile.qtVersion >> 16);
    else
        rule.reason =
            QStringLiteral("%1; %2 refuses plugins built with a newer Qt").arg(built, loader);
    return rule;
}

// The kit, debug and imports rules read a Windows import directory: only a
// PE file whose structure holds has one to read.
bool hasWindowsImports(const FileFacts& facts)
{
    return facts.binary.format == BinaryFile::Pe && !facts.binary.problem;
}

// Goes by the debug flag in the plugin's metadata, which Qt's loader checks; debugRule goes by the
// imported DLLs. The two can disagree, so neither stands in for the other.
HostRule buildRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::Build), false, QString()};
    if (!facts.binary.hostReadsMetaData) {
        rule.reason = QStringLiteral("no metadata says how it was built");
        return rule;
    }
    // A flag that is missing or no boolean reads as false, so such a plugin counts as a release
    // build.
    const bool debug = facts.binary.hostMetaDataJson.value(QLatin1String("debug")).toBool();
    rule.passed = debug == profile.debug;
    rule.reason = rule.passed ? QStringLiteral("%1 build").arg(buildName(debug))
                              : QStringLiteral("%1 build; the host is a %2 program, and Qt 5.6 "
                                               "on Windows refuses a %1 plugin in a %2 host, "
                                               "whatever its kit (\"Cannot mix debug and "
                                               "release libraries\")")
                                    .arg(buildName(debug), buildName(profile.debug));
    return rule;
}

// The compiler kit of the plugin against the host Qt's.
HostRule kitRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::Kit), false, QString()};
    if (!hasWindowsImports(facts)) {
        rule.reason = QStringLiteral("no Windows imports to read a compiler kit from");
        return rule;
    }
    // kitOf reads the import directory, which is why hasWindowsImports has to be asked first.
    const KitFacts plugin = kitOf(facts.binary);
    const QString built =
        !plugin.disagreement.isEmpty()
            ? QStringLiteral("its kit cannot be told: %1").arg(plugin.disagreement)
        : plugin.kit == Kit::Unknown
            ? QStringLiteral("its imports name no kit's runtime (a runtime "
                             "linked in statically?)")
            : QStringLiteral("built with %1 (%2)").arg(kitName(plugin.kit), plugin.evidence);
    // A kit that cannot be told never passes against a host whose kit is known.
    rule.passed = profile.kit == Kit::Unknown || plugin.kit == profile.kit;
    // Matters only for a mixed pair: two equal kits have already passed by the time it is used.
    const bool bothMsvc = (plugin.kit == Kit::Msvc2013 || plugin.kit == Kit::Msvc2015) &&
                          (profile.kit == Kit::Msvc2013 || profile.kit == Kit::Msvc2015);
    const QString host = QStringLiteral("the host's Qt is built with %1 (%2)")
                             .arg(kitName(profile.kit), profile.kitFrom);
    // The order of the cases matters. An unknown host kit also sets passed, so it must come before
    // the passed case, which would otherwise claim a match nobody checked. An unknown plugin kit
    // must come before the last case, which speaks of two known compilers.
    if (profile.kit == Kit::Unknown)
        rule.reason = QStringLiteral("%1; not compared: the host's kit is known only from its "
                                     "folder (--host-dir)")
                          .arg(built);
    else if (rule.passed)
        rule.reason = QStringLiteral("%1, as the host's Qt").arg(built);
    else if (plugin.kit == Kit::Unknown)
        rule.reason = QStringLiteral("%1; %2, and a plugin whose kit cannot be told is not taken "
                                     "for the host's")
                          .arg(built, host);
    else if (bothMsvc) {
        // MSVC 2013 and 2015 lay out C++ alike: the plugin works, with a
        // second runtime beside the host's.
        rule.passed = true;
        // A warning leaves the rule passed, so it does not keep ready() from being true;
        // warnedRules() reports it. The second runtime's DLL is still judged by importsRule, where
        // the plugin can fail all the same.
        rule.warning = true;
        rule.reason = QStringLiteral("%1; %2: their C++ names and virtual tables match, so it "
                                     "can work, but it brings a C and C++ runtime of its own "
                                     "into the host's process: memory, files and other runtime "
                                     "state must not pass between the plugin and the host's "
                                     "code, whose heaps and state the two runtimes cannot share")
                          .arg(built, host);
    } else
        rule.reason = QStringLiteral("%1; %2: the C++ names and virtual tables of two compilers "
                                     "never match")
                          .arg(built, host);
    return rule;
}

// Debug Qt and debug runtime imports against the host's build.
HostRule debugRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::Debug), false, QString()};
    if (!hasWindowsImports(facts)) {
        rule.reason = QStringLiteral("no Windows imports to check");
        return rule;
    }
    const KitFacts plugin = kitOf(facts.binary);
    // Compared both ways: a plugin without debug imports fails for a debug host just as one with
    // them fails for a release host.
    rule.passed = plugin.debug == profile.debug;
    const QString imports = plugin.debug
                                ? QStringLiteral("%1, a debug build's").arg(plugin.debugEvidence)
                                : QStringLiteral("imports no debug Qt or runtime");
    rule.reason = rule.passed
                      ? QStringLiteral("%1, as a %2 host").arg(imports, buildName(profile.debug))
                      : QStringLiteral("%1; the host is a %2 build, whose process has no %3 Qt "
                                       "or runtime to give it")
                            .arg(imports, buildName(profile.debug), buildName(plugin.debug));
    return rule;
}

HostRule importsRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{hostRuleId(HostRuleKind::Imports), false, QString()};
    const BinaryFile& binary = facts.binary;
    if (!hasWindowsImports(facts)) {
        rule.reason = QStringLiteral("no Windows import directory to check");
        return rule;
    }
    // A delay-loaded DLL is needed as soon as a call reaches it: the same rule.
    QStringList foreign;
    // Collects every foreign DLL rather than stopping at the first, so the reason names them all
    // at once.
    for (const QString& dll : binary.needed()) {
        if (!shipped(dll, profile))
            foreign << dll;
    }
    // shipped() is asked with the bare name; the "(delay-loaded)" mark is added afterwards, for
    // the reason's text only.
    for (const QString& dll : binary.pe.delayLoadedDlls()) {
        if (!shipped(dll, profile))
            foreign << dll + QStringLiteral(" (delay-loaded)");
    }
    QString imports = QStringLiteral("imports %1").arg(binary.needed().join(QStringLiteral(", ")));
    if (!binary.pe.delayLoadedDlls().isEmpty())
        imports += QStringLiteral("; delay-loads %1")
                       .arg(binary.pe.delayLoadedDlls().join(QStringLiteral(", ")));
    // A DLL that imports nothing leaves the list empty and passes.
    rule.passed = foreign.isEmpty();
    rule.reason = rule.passed
                      ? imports
                      : QStringLiteral("imports %1, which the host does not ship (only Qt Core, "
                                       "TarnCfg, the system and its kit's compiler runtime)")
                            .arg(foreign.join(QStringLiteral(", ")));
    return rule;
}

HostCheck checkFacts(const FileFacts& facts, const HostProfile& profile)
{
    HostCheck check;
    check.profile = profile;
    // platformRule has to stay first, since its result is taken with first() below. The order here
    // is also the order in which failedRules(), warnedRules() and foldedInto() list their ids.
    check.rules << platformRule(facts, profile) << qtRule(facts, profile)
                << buildRule(facts, profile) << importsRule(facts, profile)
                << kitRule(facts, profile) << debugRule(facts, profile);
    // Without the host's folder there is no full plugins folder to compare with, so the rule is
    // left out rather than counted as passed or failed.
    if (!profile.folder.isEmpty())
        check.rules << locationRule(facts, profile);
    // Where the file is no sound Windows DLL, the rules that read its import
    // directory fail for that alone; where it is no library at all (or
    // cannot be read), so do those that read its metadata.
    const BinaryFile& binary = facts.binary;
    const bool noLibrary =
        !facts.readable || binary.format == BinaryFile::Unknown || binary.problem;
    // A reference into the list: nothing may be added to or removed from check.rules while it is
    // in use.
    const HostRule& platform = check.rules.first();
    for (HostRule& rule : check.rules) {
        const bool readsImports = rule.id == hostRuleId(HostRuleKind::Imports) ||
                                  rule.id == hostRuleId(HostRuleKind::Kit) ||
                                  rule.id == hostRuleId(HostRuleKind::Debug);
        const bool readsMetaData = rule.id == hostRuleId(HostRuleKind::QtVersion) ||
                                   rule.id == hostRuleId(HostRuleKind::Build);
        // A sound ELF library has its failed imports, kit and debug rules folded into the platform
        // rule, while its Qt version and build failures stand on their own, as its metadata can be
        // read. A text file has all five folded. A sound 64-bit Windows DLL has none folded: its
        // imports are really there, so a failure has a cause of its own.
        if (!platform.passed && !rule.passed &&
            ((readsImports && !hasWindowsImports(facts)) || (readsMetaData && noLibrary)))
            rule.foldedInto = platform.id;
    }
    return check;
}

} // namespace

QString hostRuleId(HostRuleKind rule)
{
    switch (rule) {
// The same .def file makes the enumerators in the header, so a rule added there gets its
// enumerator and its id together.
#define HOST_RULE(rule, id)                                                                        \
    case HostRuleKind::rule:                                                                       \
        return QStringLiteral(id);
#include "HostRuleIds.def"
#undef HOST_RULE
    }
    // Reached only by a value that is no enumerator.
    return QString();
}

bool HostCheck::ready() const
{
    if (!loadable)
        return false;
    for (const HostRule& rule : rules) {
        // Folded failures count here too, and a pass with a warning is a pass.
        if (!rule.passed)
            return false;
    }
    return true;
}

QStringList HostCheck::foldedInto(const QString& id) const
{
    QStringList folded;
    for (const HostRule& rule : rules) {
        if (rule.foldedInto == id)
            folded << rule.id;
    }
    return folded;
}

QStringList HostCheck::warnedRules() const
{
    QStringList warned;
    for (const HostRule& rule : rules) {
        if (rule.passed && rule.warning)
            warned << rule.id;
    }
    return warned;
}

QStringList HostCheck::failedRules() const
{
    QStringList failed;
    for (const HostRule& rule : rules) {
        // Leaves out folded failures, whose cause is already listed as the platform rule. loadable
        // is not asked, so the list can be empty while ready() is false.
        if (!rule.passed && rule.foldedInto.isEmpty())
            failed << rule.id;
    }
    return failed;
}

// A file that cannot be opened still gets a full check, with readable false, so callers receive a
// list of failed rules instead of an error.
HostCheck checkForHost(const QString& file, const HostProfile& profile)
{
    // Only a regular file is opened: a FIFO would block the read.
    if (!QFileInfo(file).isFile() || !QFile(file).open(QIODevice::ReadOnly))
        return checkFacts({file, false, BinaryFile()}, profile);
    return checkForHost(file, readBinaryFile(file), profile);
}

// Takes the file as readable without opening it: `file` must hold what was really read. The disk
// is touched only to resolve folders for locationRule, where the host's folder is given.
HostCheck checkForHost(const QString& path, const BinaryFile& file, const HostProfile& profile)
{
    return checkFacts({path, true, file}, profile);
}

// For contents held in memory: nothing is read from `path`, which need not exist; it serves the
// location rule and is passed on to the reader.
HostCheck checkForHost(const QByteArray& contents, const QString& path, const HostProfile& profile)
{
    return checkForHost(path,
                        readBinaryBytes(reinterpret_cast<const uchar*>(contents.constData()),
                                        contents.size(), path),
                        profile);
}

} // namespace pluginhost
