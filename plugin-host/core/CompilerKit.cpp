#include "CompilerKit.h"

#include "LoaderRules.h"

#include <QtCore/QList>
#include <QtCore/QPair>

#include <algorithm>

namespace pluginhost {

namespace {

struct RuntimeDll {
    const char* name; // lower case
    Kit kit;
    bool debug;
};

// The runtimes of Qt 5.6's 32-bit kits. MSVC 2015 and later share
// VCRUNTIME140 and the universal CRT (ucrtbase and its API sets).
const RuntimeDll runtimeDlls[] = {
    {"msvcr120.dll", Kit::Msvc2013, false},     {"msvcp120.dll", Kit::Msvc2013, false},
    {"msvcr120d.dll", Kit::Msvc2013, true},     {"msvcp120d.dll", Kit::Msvc2013, true},
    {"vcruntime140.dll", Kit::Msvc2015, false}, {"msvcp140.dll", Kit::Msvc2015, false},
    {"ucrtbase.dll", Kit::Msvc2015, false},     {"vcruntime140d.dll", Kit::Msvc2015, true},
    {"msvcp140d.dll", Kit::Msvc2015, true},     {"ucrtbased.dll", Kit::Msvc2015, true},
    {"libgcc_s_dw2-1.dll", Kit::MinGW, false},  {"libstdc++-6.dll", Kit::MinGW, false},
    {"libwinpthread-1.dll", Kit::MinGW, false},
};

// A kit's runtime DLL (lower case), the universal C runtime's API sets
// among them; null for any other DLL.
const RuntimeDll* runtimeDllOf(const QString& lower)
{
    // Every one of them, by its prefix.
    static const RuntimeDll universalCrt = {universalCrtApiSetPrefix, Kit::Msvc2015, false};
    for (const RuntimeDll& runtime : runtimeDlls) {
        if (lower == QLatin1String(runtime.name))
            return &runtime;
    }
    return isUniversalCrtApiSet(lower) ? &universalCrt : nullptr;
}

enum class CxxNames { None, Gcc, Msvc };

// Whose decoration most of the C++ names the file imports and exports
// carry: GCC's "_Z", MSVC's "?".
CxxNames cxxNamesOf(const BinaryFile& file)
{
    int gcc = 0;
    int msvc = 0;
    const auto count = [&](const QString& name) {
        if (name.startsWith(QLatin1String("_Z")))
            ++gcc;
        else if (name.startsWith(QLatin1Char('?')))
            ++msvc;
    };
    for (const QString& name : file.exports())
        count(name);
    for (const PeImport& imported : file.pe.imports) {
        for (const QString& name : imported.functions)
            count(name);
    }
    if (gcc == msvc)
        return CxxNames::None;
    return gcc > msvc ? CxxNames::Gcc : CxxNames::Msvc;
}

// The kit a linker's mark in the optional header names: GNU ld writes its
// own version (2.x), MSVC 2013's link.exe 12.0. MSVC 2015 and later write
// 14.x, as LLVM's lld does for any kit: that names none.
QPair<Kit, QString> linkerKitOf(const BinaryFile& file)
{
    const QString version =
        QStringLiteral("%1.%2").arg(file.pe.linkerMajor).arg(file.pe.linkerMinor);
    if (file.format == BinaryFile::Pe && file.pe.linkerMajor == 2)
        return {Kit::MinGW, QStringLiteral("linked by GNU ld (linker version %1)").arg(version)};
    if (file.format == BinaryFile::Pe && file.pe.linkerMajor == 12)
        return {Kit::Msvc2013,
                QStringLiteral("linked by MSVC 2013's linker (linker version %1)").arg(version)};
    return {Kit::Unknown, QString()};
}

} // namespace

QString kitName(Kit kit)
{
    switch (kit) {
    case Kit::Msvc2013:
        return QStringLiteral("MSVC 2013");
    case Kit::Msvc2015:
        return QStringLiteral("MSVC 2015 or later");
    case Kit::MinGW:
        return QStringLiteral("MinGW");
    case Kit::Unknown:
        break;
    }
    return QStringLiteral("an unknown kit");
}

KitFacts kitOf(const BinaryFile& file)
{
    KitFacts facts;
    // Each kit whose runtime the file imports, with the first import that says so.
    QList<QPair<Kit, QString>> runtimes;
    const auto found = [&](Kit kit, bool debug, const QString& dll) {
        const QString evidence = QStringLiteral("imports %1").arg(dll);
        const bool known =
            std::any_of(runtimes.begin(), runtimes.end(),
                        [kit](const QPair<Kit, QString>& r) { return r.first == kit; });
        if (kit != Kit::Unknown && !known)
            runtimes.append({kit, evidence});
        if (debug && !facts.debug) {
            facts.debug = true;
            facts.debugEvidence = evidence;
        }
    };
    for (const QString& dll : file.needed() + file.pe.delayLoadedDlls()) {
        const QString lower = dll.toLower();
        if (isDebugQt5Dll(lower))
            found(Kit::Unknown, true, dll);
        if (const RuntimeDll* runtime = runtimeDllOf(lower))
            found(runtime->kit, runtime->debug, dll);
    }
    const CxxNames names = cxxNamesOf(file);
    const QPair<Kit, QString> linker = linkerKitOf(file);
    if (runtimes.size() > 1) {
        facts.disagreement =
            QStringLiteral("it imports the runtimes of two kits: %1 (%2) and %3 (%4)")
                .arg(kitName(runtimes.at(0).first), runtimes.at(0).second,
                     kitName(runtimes.at(1).first), runtimes.at(1).second);
        return facts;
    }
    if (runtimes.isEmpty()) {
        // A runtime linked in statically (/MT, or MinGW's -static): the
        // linker's mark and the names are the evidence, each a kit alone
        // where the other is silent, and one kit where they agree.
        const Kit byNames = names == CxxNames::Gcc ? Kit::MinGW : Kit::Unknown;
        const QString namesOwner =
            names == CxxNames::Gcc ? QStringLiteral("GCC") : QStringLiteral("MSVC");
        const bool namesAgree =
            names == CxxNames::None || (names == CxxNames::Gcc) == (linker.first == Kit::MinGW);
        if (linker.first == Kit::Unknown) {
            facts.kit = byNames;
            if (byNames != Kit::Unknown)
                facts.evidence =
                    QStringLiteral("its C++ names are GCC's; it imports no kit's runtime");
        } else if (!namesAgree) {
            facts.disagreement = QStringLiteral("it was %1, but its C++ names are %2's")
                                     .arg(linker.second, namesOwner);
        } else {
            facts.kit = linker.first;
            facts.evidence =
                names == CxxNames::None
                    ? linker.second
                    : QStringLiteral("%1, its C++ names %2's; it imports no runtime, which is "
                                     "linked in")
                          .arg(linker.second, namesOwner);
        }
        return facts;
    }
    const Kit kit = runtimes.first().first;
    if (linker.first != Kit::Unknown && linker.first != kit) {
        facts.disagreement =
            QStringLiteral("it %1, %2's runtime, but was %3, %4's")
                .arg(runtimes.first().second, kitName(kit), linker.second, kitName(linker.first));
        return facts;
    }
    const bool gccKit = kit == Kit::MinGW;
    if (names != CxxNames::None && (names == CxxNames::Gcc) != gccKit) {
        facts.disagreement =
            QStringLiteral("it %1, but its C++ names are %2's")
                .arg(runtimes.first().second,
                     names == CxxNames::Gcc ? QStringLiteral("GCC") : QStringLiteral("MSVC"));
        return facts;
    }
    facts.kit = kit;
    facts.evidence = runtimes.first().second;
    return facts;
}

Kit kitOfRuntime(const QString& lower)
{
    const RuntimeDll* runtime = runtimeDllOf(lower);
    return runtime ? runtime->kit : Kit::Unknown;
}

bool kitHasRedistributable(Kit kit)
{
    return kit == Kit::Msvc2013 || kit == Kit::Msvc2015;
}

Runtime kitRuntimeOf(const QString& lower)
{
    const RuntimeDll* runtime = runtimeDllOf(lower);
    if (!runtime)
        return Runtime::None;
    return runtime->debug ? Runtime::Debug : Runtime::Release;
}

} // namespace pluginhost
