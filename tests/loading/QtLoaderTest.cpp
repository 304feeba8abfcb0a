// A host's use of the plugin through Qt's own loader, with the exact file the build
// produced: metadata read without running the plugin, the instance cast to
// the interface, a request reaching TarnCfg, release, delete, unload. The
// loader is set up as the host's Qt 5.6 sets it up: without the hint that
// Qt 5.7 and later add to keep a plugin mapped, so unload really unmaps.

#include "ExpectedMetaData.h"
#include "IpluginInterfaceAPI.h"
#include "LibraryMapping.h"
#include "StandInJournal.h"

#include <QtCore/QPluginLoader>
#include <QtCore/QPointer>

using namespace pluginhost;

namespace {

using TarnCfgStandIn::Call;
using QtLoader = StandInTest;

// QPluginLoader as Qt 5.6 makes it: no load hints.
class HostLoader : public QPluginLoader {
public:
    HostLoader()
        : QPluginLoader(QStringLiteral(TARNCFGREMPLUGIN_FILE))
    {
        setLoadHints(QLibrary::LoadHints());
    }
};

TEST_F(QtLoader, MetaDataIsReadWithoutLoading)
{
    HostLoader loader;

    EXPECT_EQ(loader.metaData(), expectedMetaData());
    EXPECT_FALSE(loader.isLoaded());
    EXPECT_FALSE(isLibraryMapped(loader.fileName()));
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

TEST_F(QtLoader, InstanceCastsToTheInterfaceAndReachesTheLibrary)
{
    HostLoader loader;
    QObject* instance = loader.instance();
    ASSERT_NE(instance, nullptr) << qPrintable(loader.errorString());
    EXPECT_TRUE(isLibraryMapped(loader.fileName()));
    QPointer<QObject> watch(instance);
    EXPECT_EQ(instance->parent(), nullptr);

    auto* api = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    ASSERT_NE(api, nullptr);
    EXPECT_NE(static_cast<void*>(api), static_cast<void*>(instance));
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty()) << "loading must not call TarnCfg";

    TarnCfgStandIn::setAnswer(QStringLiteral("ShowRemView"), false);
    EXPECT_FALSE(api->ShowView());
    api->UninitLibarary();
    EXPECT_EQ(TarnCfgStandIn::journal(),
              (QList<Call>{{"ShowRemView", {}}, {"UninitRemLibarary", {}}}));

    delete instance;
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(loader.unload()) << qPrintable(loader.errorString());
    EXPECT_FALSE(isLibraryMapped(loader.fileName())) << "unload left the library mapped";
    EXPECT_EQ(TarnCfgStandIn::journal().size(), 2) << "destroying and unloading call nothing";
}

TEST_F(QtLoader, LoadsAgainAfterUnload)
{
    for (int round = 0; round < 2; ++round) {
        HostLoader loader;
        QObject* instance = loader.instance();
        ASSERT_NE(qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance), nullptr)
            << "round " << round << ": " << qPrintable(loader.errorString());
        delete instance;
        ASSERT_TRUE(loader.unload());
        ASSERT_FALSE(isLibraryMapped(loader.fileName())) << "round " << round;
    }
}

} // namespace
