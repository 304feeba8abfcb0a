/*
 * Judges from a plugin's bytes, without loading it, whether a given 32-bit Windows host could use
 * it. A file is reduced to FileFacts once, and checkFacts then puts those facts through six
 * independent rules, each giving a pass or fail and a sentence of reason. The host's side of each
 * comparison is a HostProfile, which readHostFolder can refine from the Qt Core DLL found in the
 * host's folder. The checkForHost overloads differ only in where the bytes come from and end in
 * the same rules.
 */
#include "HostProfile.h"

#include "BinaryFile.h"
#include "BinaryJson.h"
#include "CompilerKit.h"
#include "LoaderRules.h"
#include "PluginLoading.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

namespace {

// What the host deploys beside its plugins: Qt Core and TarnCfg, the
// system, and its kit's compiler runtime, in the host's own build.
bool shipped(const QString& dll, bool debugHost)
{
    // Import tables spell DLL names in any case, so the comparison is made in lower case. Qt Core
    // and the runtime must be of the host's own build: for a release host qt5core.dll counts as
    // shipped and qt5cored.dll does not.
    const QString name = dll.toLower();
    const Runtime runtime = kitRuntimeOf(name);
    return name == (debugHost ? QLatin1String("qt5cored.dll") : QLatin1String("qt5core.dll")) ||
           name == QLatin1String("tarncfg.dll") || isWindowsSystemDll(name) ||
           runtime == (debugHost ? Runtime::Debug : Runtime::Release) || isApiSetName(name);
}

QString versionText(int version, bool withPatch)
{
    // The short form keeps what stands before the second dot: "5.6.3" becomes "5.6".
    const QString text = qtVersionText(version);
    return withPatch ? text : text.section(QLatin1Char('.'), 0, 1);
}

// What the rules need to know of a file. As first made it describes one that could not be read,
// and checkForHost relies on that.
struct FileFacts {
    bool readable = false;
    BinaryFile binary;
    bool hasMetaData = false;
    // Set only where no binary JSON metadata was read, so at most one of the two flags is true.
    bool cborMetaData = false;
    QJsonObject metaData;
};

// The metadata block the host's loader takes from the unloaded file.
FileFacts factsOf(const BinaryFile& binary)
{
    FileFacts facts;
    facts.readable = true;
    facts.binary = binary;
    // Two blocks are looked at: hostMetaData for what the host's loader would find, and metaData
    // below only to explain why it found nothing. A block marked as binary JSON that does not
    // decode to an object counts as no metadata.
    const MetaDataBlock& block = binary.hostMetaData;
    if (block.form == MetaDataBlock::BinaryJson) {
        const QJsonDocument document = fromBinaryJson(block.bytes);
        facts.hasMetaData = document.isObject();
        facts.metaData = document.object();
    }
    // moc's form from Qt 5.12 on, which a Qt 5.6 loader never looks for.
    facts.cborMetaData = !facts.hasMetaData && binary.metaData.form == MetaDataBlock::Cbor;
    return facts;
}

// The tests run from the least known file to the best known, so each reason can use what the
// earlier ones settled: the kind and machine are named only for a file that was read, recognised
// and found undamaged.
HostRule platformRule(const FileFacts& facts)
{
    HostRule rule{QStringLiteral("platform"), false, QString()};
    const QString host = QStringLiteral("the host is a 32-bit x86 Windows program");
    const BinaryFile& binary = facts.binary;
    if (!facts.readable) {
        rule.reason = QStringLiteral("a file that cannot be read; %1").arg(host);
    } else if (binary.format == BinaryFile::Unknown) {
        rule.reason = QStringLiteral("not a shared library; %1").arg(host);
    } else if (!binary.problem.isEmpty()) {
        rule.reason = QStringLiteral("a damaged file (%1); %2").arg(binary.problem, host);
    } else if (binary.format != BinaryFile::Pe) {
        rule.reason = QStringLiteral("%1 for %2 (%3); %4")
                          .arg(binary.kind, binary.machine,
                               binary.format == BinaryFile::Elf ? QStringLiteral("ELF")
                                                                : QStringLiteral("Mach-O"),
                               host);
    } else {
        const QString kind = QStringLiteral("%1 for %2").arg(binary.kind, binary.machine);
        const bool hostsMachine = binary.machineCode == peMachineX86;
        // All three must hold. An x86 machine code alone is not enough, as the image may still be
        // marked 64-bit, and an x86 program that is not a DLL fails too; the last branch below
        // explains both that case and a foreign machine.
        rule.passed = hostsMachine && binary.wordSize == 32 && binary.sharedLibrary;
        if (rule.passed)
            rule.reason = kind;
        else if (hostsMachine && binary.wordSize != 32)
            rule.reason = QStringLiteral("%1 in a 64-bit (PE32+) image, which Windows refuses; %2")
                              .arg(kind, host);
        else
            rule.reason = QStringLiteral("%1; %2, which loads DLLs").arg(kind, host);
    }
    return rule;
}

HostRule qtRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{QStringLiteral("qt-version"), false, QString()};
    const QString loader =
        QStringLiteral("a Qt %1 loader").arg(versionText(profile.qtVersion, false));
    // Must come before the test for missing metadata: a file with the CBOR form has hasMetaData
    // false as well, and would get the vaguer reason.
    if (facts.cborMetaData) {
        rule.reason =
            profile.qtVersion < 0x050c00
                ? QStringLiteral("its metadata is in the CBOR form of Qt 5.12 and later, which "
                                 "%1 cannot read")
                      .arg(loader)
                : QStringLiteral("its metadata is in the CBOR form of Qt 5.12 and later; "
                                 "only the binary JSON form is judged here");
        return rule;
    }
    if (!facts.hasMetaData) {
        rule.reason =
            QStringLiteral("carries no Qt 5 plugin metadata that %1 can read").arg(loader);
        return rule;
    }
    const int version = facts.metaData.value(QLatin1String("version")).toInt();
    const QString built = QStringLiteral("built with Qt %1").arg(versionText(version, true));
    // The verdict is qtLoaderAccepts' alone; the branches below only choose the words for it.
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
    return facts.binary.format == BinaryFile::Pe && facts.binary.problem.isEmpty();
}

QString buildName(bool debug)
{
    return debug ? QStringLiteral("debug") : QStringLiteral("release");
}

// Goes by the debug flag in the plugin's metadata, while debugRule goes by its imports, so the two
// can disagree about one file. A missing flag reads as false, a release build.
HostRule buildRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{QStringLiteral("build"), false, QString()};
    if (!facts.hasMetaData) {
        rule.reason = QStringLiteral("no metadata says how it was built");
        return rule;
    }
    const bool debug = facts.metaData.value(QLatin1String("debug")).toBool();
    rule.passed = debug == profile.debug;
    rule.reason = rule.passed ? QStringLiteral("%1 build").arg(buildName(debug))
                              : QStringLiteral("%1 build; the host is a %2 program, and Qt "
                                               "refuses a %1 plugin in a %2 host built with MSVC")
                                    .arg(buildName(debug), buildName(profile.debug));
    return rule;
}

// The compiler kit of the plugin against the host Qt's.
HostRule kitRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{QStringLiteral("kit"), false, QString()};
    if (!hasWindowsImports(facts)) {
        rule.reason = QStringLiteral("no Windows imports to read a compiler kit from");
        return rule;
    }
    const KitFacts plugin = kitOf(facts.binary);
    const QString built =
        plugin.kit == Kit::Unknown
            ? QStringLiteral("its imports name no kit's runtime (a runtime "
                             "linked in statically?)")
            : QStringLiteral("built with %1 (%2)").arg(kitName(plugin.kit), plugin.evidence);
    // An unknown kit on either side passes, as there is nothing to hold against the plugin; only
    // two known and different kits fail. The reason then says that nothing was compared, so that
    // the pass is not read as a match.
    rule.passed =
        plugin.kit == Kit::Unknown || profile.kit == Kit::Unknown || plugin.kit == profile.kit;
    if (plugin.kit == Kit::Unknown || profile.kit == Kit::Unknown)
        rule.reason =
            QStringLiteral("%1; not compared: %2")
                .arg(built, profile.kit == Kit::Unknown
                                ? QStringLiteral("the host's kit is known only from "
                                                 "its folder (--host-dir)")
                                : QStringLiteral("the host's is %1").arg(kitName(profile.kit)));
    else if (rule.passed)
        rule.reason = QStringLiteral("%1, as the host's Qt").arg(built);
    else
        rule.reason = QStringLiteral("%1; the host's Qt is built with %2 (%3): the C++ names "
                                     "and virtual tables of two compilers never match")
                          .arg(built, kitName(profile.kit), profile.kitFrom);
    return rule;
}

// Debug Qt and debug runtime imports against the host's build.
HostRule debugRule(const FileFacts& facts, const HostProfile& profile)
{
    HostRule rule{QStringLiteral("debug"), false, QString()};
    if (!hasWindowsImports(facts)) {
        rule.reason = QStringLiteral("no Windows imports to check");
        return rule;
    }
    const KitFacts plugin = kitOf(facts.binary);
    // Fails in both directions: a debug plugin in a release host, and a release plugin in a debug
    // host.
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
    HostRule rule{QStringLiteral("imports"), false, QString()};
    const BinaryFile& binary = facts.binary;
    if (!hasWindowsImports(facts)) {
        rule.reason = QStringLiteral("no Windows import directory to check");
        return rule;
    }
    // A delay-loaded DLL is needed as soon as a call reaches it: the same rule.
    QStringList foreign;
    // Every import is looked at rather than stopping at the first foreign one, so the reason can
    // name them all. A release host with a plugin that needs Qt5Core.dll and Qt5Widgets.dll gets a
    // failure naming only Qt5Widgets.dll.
    for (const QString& dll : binary.needed) {
        if (!shipped(dll, profile.debug))
            foreign << dll;
    }
    for (const QString& dll : binary.delayLoaded) {
        if (!shipped(dll, profile.debug))
            foreign << dll + QStringLiteral(" (delay-loaded)");
    }
    // This full list is shown only on a pass; a failure names just the foreign DLLs.
    QString imports = QStringLiteral("imports %1").arg(binary.needed.join(QStringLiteral(", ")));
    if (!binary.delayLoaded.isEmpty())
        imports +=
            QStringLiteral("; delay-loads %1").arg(binary.delayLoaded.join(QStringLiteral(", ")));
    rule.passed = foreign.isEmpty();
    rule.reason = rule.passed
                      ? imports
                      : QStringLiteral("imports %1, which the host does not ship (only Qt Core, "
                                       "TarnCfg, the system and the kit's compiler runtime)")
                            .arg(foreign.join(QStringLiteral(", ")));
    return rule;
}

// No rule stops the others, so a file failing several gets a reason for each. The order here is
// also the order of the ids from failedRules.
HostCheck checkFacts(const FileFacts& facts, const HostProfile& profile)
{
    HostCheck check;
    check.profile = profile;
    check.rules << platformRule(facts) << qtRule(facts, profile) << buildRule(facts, profile)
                << importsRule(facts, profile) << kitRule(facts, profile)
                << debugRule(facts, profile);
    return check;
}

} // namespace

QString HostProfile::text() const
{
    // An unknown kit is left out together with its comma: a release host of inexact version 5.6
    // reads "32-bit x86 Windows, Qt 5.6, release build".
    const QString kitText = kit == Kit::Unknown ? QString() : kitName(kit) + QStringLiteral(", ");
    return QStringLiteral("32-bit x86 Windows, Qt %1, %2%3 build")
        .arg(versionText(qtVersion, qtVersionExact), kitText, buildName(debug));
}

// Starts from the defaults and replaces what the Qt Core DLL can tell. The fields ending in From
// record where each value came from, and they go into the reasons and the report, so they must
// change along with the values.
HostProfile readHostFolder(const QString& folder, const HostProfile& defaults)
{
    HostProfile profile = defaults;
    profile.folder = QDir(folder).absolutePath();
    const QDir dir(profile.folder);
    QString core;
    for (const QString& file : dir.entryList(QDir::Files)) {
        // The release DLL wins whatever the listing order: the debug name is taken only while
        // nothing has been found, and the release name replaces it.
        if (file.compare(QLatin1String("Qt5Core.dll"), Qt::CaseInsensitive) == 0 ||
            (core.isEmpty() &&
             file.compare(QLatin1String("Qt5Cored.dll"), Qt::CaseInsensitive) == 0))
            core = file;
    }
    if (core.isEmpty()) {
        // Appended, because the default version stays in force and its source must still be named.
        // The kit and the debug setting keep their defaults too.
        profile.qtVersionFrom += QStringLiteral("; no Qt5Core.dll in the host's folder");
        return profile;
    }
    profile.qtCore = dir.absoluteFilePath(core);
    const BinaryFile qt = readBinaryFile(profile.qtCore);
    const quint64 version = qt.fileVersion;
    const int major = int(version >> 48);
    if (major == 5) {
        // The file version holds four 16-bit parts, and the first three are repacked a byte each:
        // 0x0005000600030000 gives 5, 6 and 3, hence 0x050603. The shifts bind tighter than the |,
        // so the middle part needs no brackets of its own.
        profile.qtVersion =
            (major << 16) | int((version >> 32) & 0xff) << 8 | int((version >> 16) & 0xff);
        profile.qtVersionExact = true;
        profile.qtVersionFrom = QStringLiteral("%1's version resource").arg(core);
    } else {
        profile.qtVersionFrom += QStringLiteral("; %1 has no Qt 5 version resource").arg(core);
    }
    const KitFacts kit = kitOf(qt);
    // Unlike the version, the kit is overwritten even when nothing was recognised: a default kit
    // does not outlive a Qt Core DLL that names none.
    profile.kit = kit.kit;
    profile.kitFrom = kit.kit == Kit::Unknown
                          ? QStringLiteral("%1 names no kit's runtime").arg(core)
                          : QStringLiteral("%1 %2").arg(core, kit.evidence);
    // Either sign is enough: debug imports, or the debug DLL's own name where the imports show
    // nothing.
    profile.debug =
        kit.debug || core.compare(QLatin1String("Qt5Cored.dll"), Qt::CaseInsensitive) == 0;
    profile.debugFrom =
        profile.debug
            ? QStringLiteral("%1, %2").arg(core, kit.debug ? kit.debugEvidence
                                                           : QStringLiteral("a debug Qt's name"))
            : QStringLiteral("%1 and its imports").arg(core);
    return profile;
}

// True for an empty list of rules as well, so it means something only for a check that
// checkForHost has filled.
bool HostCheck::ready() const
{
    return failedRules().isEmpty();
}

QStringList HostCheck::failedRules() const
{
    QStringList failed;
    for (const HostRule& rule : rules) {
        if (!rule.passed)
            failed << rule.id;
    }
    return failed;
}

// An unreadable file still gets a full check rather than an error: the platform rule says that it
// cannot be read, and the Qt and build rules fail for want of metadata.
HostCheck checkForHost(const QString& file, const HostProfile& profile)
{
    // Only a regular file is opened: a FIFO would block the read.
    if (!QFileInfo(file).isFile() || !QFile(file).open(QIODevice::ReadOnly))
        return checkFacts(FileFacts(), profile);
    return checkForHost(readBinaryFile(file), profile);
}

HostCheck checkForHost(const BinaryFile& file, const HostProfile& profile)
{
    return checkFacts(factsOf(file), profile);
}

HostCheck checkForHost(const QByteArray& contents, const QString& path, const HostProfile& profile)
{
    return checkForHost(
        readBinary(reinterpret_cast<const uchar*>(contents.constData()), contents.size(), path),
        profile);
}

// Packs "5.6" or "5.6.3" into the form the rules compare, 0x050600 and 0x050603. Text with one
// part or with four is refused, as is an empty part or one that is no number. On failure *version
// is left as it was.
bool parseQtVersion(const QString& text, int* version)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int value = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        // A missing patch number counts as 0.
        const int part = i < parts.size() ? parts.at(i).toInt(&ok) : 0;
        // A part has one byte: 256 would spill into the part before it and give another version.
        if (!ok || part < 0 || part > 255)
            return false;
        value = (value << 8) | part;
    }
    *version = value;
    return true;
}
