#include "CompilerKit.h"

#include "LoaderRules.h"

namespace {

struct RuntimeDll {
    const char* name; // lower case
    Kit kit;
    bool debug;
};

// The runtimes of Qt 5.6's 32-bit kits. MSVC 2015 and later share
// VCRUNTIME140 and the universal CRT (ucrtbase, api-ms-win-crt-*).
const RuntimeDll runtimeDlls[] = {
    {"msvcr120.dll", Kit::Msvc2013, false},     {"msvcp120.dll", Kit::Msvc2013, false},
    {"msvcr120d.dll", Kit::Msvc2013, true},     {"msvcp120d.dll", Kit::Msvc2013, true},
    {"vcruntime140.dll", Kit::Msvc2015, false}, {"msvcp140.dll", Kit::Msvc2015, false},
    {"ucrtbase.dll", Kit::Msvc2015, false},     {"vcruntime140d.dll", Kit::Msvc2015, true},
    {"msvcp140d.dll", Kit::Msvc2015, true},     {"ucrtbased.dll", Kit::Msvc2015, true},
    {"libgcc_s_dw2-1.dll", Kit::MinGW, false},  {"libstdc++-6.dll", Kit::MinGW, false},
    {"libwinpthread-1.dll", Kit::MinGW, false},
};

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
    const auto found = [&facts](Kit kit, bool debug, const QString& dll) {
        const QString evidence = QStringLiteral("imports %1").arg(dll);
        if (kit != Kit::Unknown && facts.kit == Kit::Unknown) {
            facts.kit = kit;
            facts.evidence = evidence;
        }
        if (debug && !facts.debug) {
            facts.debug = true;
            facts.debugEvidence = evidence;
        }
    };
    for (const QString& dll : file.needed + file.delayLoaded) {
        const QString lower = dll.toLower();
        if (isDebugQt5Dll(lower))
            found(Kit::Unknown, true, dll);
        if (isUniversalCrtApiSet(lower))
            found(Kit::Msvc2015, false, dll);
        for (const RuntimeDll& runtime : runtimeDlls) {
            if (lower == QLatin1String(runtime.name))
                found(runtime.kit, runtime.debug, dll);
        }
    }
    return facts;
}

Kit kitOfRuntime(const QString& lower)
{
    for (const RuntimeDll& runtime : runtimeDlls) {
        if (lower == QLatin1String(runtime.name))
            return runtime.kit;
    }
    return isUniversalCrtApiSet(lower) ? Kit::Msvc2015 : Kit::Unknown;
}

Runtime kitRuntimeOf(const QString& lower)
{
    for (const RuntimeDll& runtime : runtimeDlls) {
        if (lower == QLatin1String(runtime.name))
            return runtime.debug ? Runtime::Debug : Runtime::Release;
    }
    return isUniversalCrtApiSet(lower) ? Runtime::Release : Runtime::None;
}
