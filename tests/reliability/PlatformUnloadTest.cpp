// The library unloaded by the platform (QLibrary::unload, which is dlclose or
// FreeLibrary when no QPluginLoader holds an instance) while the plugin object
// is still alive: no crash, and the plugin does not delete the object.
// Its own executable: no QPluginLoader may share the library here.

#include "IpluginInterfaceAPI.h"
#include "LibraryMapping.h"
#include "StandInJournal.h"

#include <QtCore/QLibrary>
#include <QtCore/QPointer>

using namespace pluginhost;

namespace {

using InstanceFunction = QObject* (*)();

// Reachable until exit: the orphaned object's code is gone, so it is never
// deleted, and leak checkers see it as still referenced.
QPointer<QObject> orphan;

using PlatformUnload = StandInTest;

TEST_F(PlatformUnload, LeavesALiveObjectAloneAndStartsAfresh)
{
    QLibrary library(QStringLiteral(TARNCFGREMPLUGIN_FILE));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    auto instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    ASSERT_NE(instance, nullptr);

    orphan = instance();
    ASSERT_FALSE(orphan.isNull());
    bool destroyed = false;
    QObject::connect(orphan.data(), &QObject::destroyed, [&destroyed] { destroyed = true; });

    ASSERT_TRUE(library.unload()) << qPrintable(library.errorString());
    EXPECT_FALSE(library.isLoaded());
    EXPECT_FALSE(isLibraryMapped(library.fileName())) << "the platform kept the library mapped";
    EXPECT_FALSE(destroyed) << "unloading deleted the plugin object";
    EXPECT_FALSE(orphan.isNull());
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());

    // Loaded again, the library has a fresh, empty holder: a new object,
    // although the old one is still alive.
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    instance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    ASSERT_NE(instance, nullptr);
    QObject* fresh = instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, orphan.data());
    EXPECT_NE(qobject_cast<Kelvo::IpluginInterfaceAPI*>(fresh), nullptr);
    delete fresh;
    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(destroyed);
}

} // namespace
