#include "HostProfile.h"

#include "BinaryFile.h"
#include "BinaryJson.h"
#include "LoaderRules.h"
#include "PluginLoading.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>

namespace {

// What the host deploys beside its plugins, lower case.
const QSet<QString>& shippedDlls()
{
    static const QSet<QString> dlls = {
        // Qt and the sibling library.
        QStringLiteral("qt5core.dll"), QStringLiteral("tarncfg.dll"),
        // The system.
        QStringLiteral("kernel32.dll"), QStringLiteral("user32.dll"), QStringLiteral("gdi32.dll"),
        QStringLiteral("advapi32.dll"), QStringLiteral("shell32.dll"), QStringLiteral("ole32.dll"),
        QStringLiteral("oleaut32.dll"), QStringLiteral("ntdll.dll"), QStringLiteral("ws2_32.dll"),
        QStringLiteral("version.dll"), QStringLiteral("shlwapi.dll"), QStringLiteral("winmm.dll"),
        QStringLiteral("msvcrt.dll"), QStringLiteral("ucrtbase.dll"),
        // The compiler runtimes of Qt 5.6's 32-bit kits (MinGW, MSVC 2013/2015).
        QStringLiteral("libgcc_s_dw2-1.dll"), QStringLiteral("libstdc++-6.dll"),
        QStringLiteral("libwinpthread-1.dll"), QStringLiteral("msvcp120.dll"),
        QStringLiteral("msvcr120.dll"), QStringLiteral("msvcp140.dll"),
        QStringLiteral("vcruntime140.dll")};
    return dlls;
}

bool shipped(const QString& dll)
{
    const QString name = dll.toLower();
    return shippedDlls().contains(name) || isApiSetName(name);
}

QString versionText(int version, bool withPatch)
{
    const QString text = qtVersionText(version);
    return withPatch ? text : text.section(QLatin1Char('.'), 0, 1);
}

struct FileFacts {
    bool readable = false;
    BinaryFile binary;
    bool hasMetaData = false;
    bool cborMetaData = false;
    QJsonObject metaData;
};

// The metadata block the host's loader takes from the unloaded file.
FileFacts factsOf(const BinaryFile& binary)
{
    FileFacts facts;
    facts.readable = true;
    facts.binary = binary;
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

HostRule buildRule(const FileFacts& facts)
{
    HostRule rule{QStringLiteral("build"), false, QString()};
    if (!facts.hasMetaData) {
        rule.reason = QStringLiteral("no metadata says how it was built");
        return rule;
    }
    rule.passed = !facts.metaData.value(QLatin1String("debug")).toBool();
    rule.reason = rule.passed ? QStringLiteral("release build")
                              : QStringLiteral("debug build; the host is a release program, and "
                                               "Qt refuses a debug plugin in a release host "
                                               "built with MSVC");
    return rule;
}

HostRule importsRule(const FileFacts& facts)
{
    HostRule rule{QStringLiteral("imports"), false, QString()};
    const BinaryFile& binary = facts.binary;
    if (binary.format != BinaryFile::Pe || !binary.problem.isEmpty()) {
        rule.reason = QStringLiteral("no Windows import directory to check");
        return rule;
    }
    // A delay-loaded DLL is needed as soon as a call reaches it: the same rule.
    QStringList foreign;
    for (const QString& dll : binary.needed) {
        if (!shipped(dll))
            foreign << dll;
    }
    for (const QString& dll : binary.delayLoaded) {
        if (!shipped(dll))
            foreign << dll + QStringLiteral(" (delay-loaded)");
    }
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

HostCheck checkFacts(const FileFacts& facts, const HostProfile& profile)
{
    HostCheck check;
    check.profile = profile;
    check.rules << platformRule(facts) << qtRule(facts, profile) << buildRule(facts)
                << importsRule(facts);
    return check;
}

} // namespace

QString HostProfile::text() const
{
    return QStringLiteral("32-bit x86 Windows, Qt %1, release build")
        .arg(versionText(qtVersion, false));
}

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

bool parseQtVersion(const QString& text, int* version)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int value = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        const int part = i < parts.size() ? parts.at(i).toInt(&ok) : 0;
        if (!ok || part < 0 || part > 255)
            return false;
        value = (value << 8) | part;
    }
    *version = value;
    return true;
}
