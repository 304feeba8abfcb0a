// A thousand load/use/unload cycles in one process, as a host that opens and
// closes the plugin all day would do, loading it as the host's Qt 5.6 does
// (no hint keeps the library mapped): no crash, each unload really unmaps
// it, and resident memory after the last cycle stays within a small bound of
// what it was after the first.

#include "IpluginInterfaceAPI.h"
#include "LibraryMapping.h"
#include "ResidentMemory.h"
#include "StandInJournal.h"

#include <QtCore/QPluginLoader>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define TARN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARN_ADDRESS_SANITIZER 1
#endif
#endif

using namespace pluginhost;

namespace {

constexpr int cycles = 1000;
// Allocator and Qt caches settle within a few hundred KiB; a leak of even one
// small object per cycle would pass this bound well before the last cycle.
constexpr qint64 allowedGrowth = qint64(1024) * 1024;

void cycle(int round)
{
    QPluginLoader loader(QStringLiteral(TARNCFGREMPLUGIN_FILE));
    loader.setLoadHints(QLibrary::LoadHints());
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << "cycle " << round << ": " << qPrintable(loader.errorString());
    auto* api = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    ASSERT_NE(api, nullptr) << "cycle " << round;

    ASSERT_FALSE(api->GetPluginID().isEmpty());
    ASSERT_TRUE(api->SetUserID(round));
    ASSERT_TRUE(api->LocateToNode(QStringLiteral("Station %1").arg(round), round));
    ASSERT_TRUE(api->InitLibarary());
    api->UninitLibarary();

    delete instance;
    ASSERT_TRUE(loader.unload()) << "cycle " << round << ": " << qPrintable(loader.errorString());
    ASSERT_FALSE(isLibraryMapped(loader.fileName())) << "cycle " << round << ": still mapped";
}

using Soak = StandInTest;

TEST_F(Soak, ThousandLoadUnloadCyclesKeepMemoryFlat)
{
    cycle(0);
    TarnCfgStandIn::clearJournal();
    const qint64 afterFirst = residentMemory();

    for (int round = 1; round < cycles && !HasFatalFailure(); ++round) {
        cycle(round);
        // The stand-in's journal would grow by design; the plugin's memory is
        // what is measured.
        TarnCfgStandIn::clearJournal();
    }
    ASSERT_FALSE(HasFatalFailure());

    const qint64 afterLast = residentMemory();
    if (afterFirst < 0)
        GTEST_SKIP() << "resident memory is not readable on this platform";
    std::printf("resident memory after cycle 1: %lld KiB, after cycle %d: %lld KiB (%+lld KiB)\n",
                afterFirst / 1024, cycles, afterLast / 1024, (afterLast - afterFirst) / 1024);
#if defined(TARN_ADDRESS_SANITIZER)
    // AddressSanitizer keeps freed memory in quarantine, so resident memory
    // says nothing here; LeakSanitizer judges leaks in this build instead.
    GTEST_SKIP() << "memory bound not judged under AddressSanitizer";
#endif
    EXPECT_LE(afterLast - afterFirst, allowedGrowth);
}

} // namespace
