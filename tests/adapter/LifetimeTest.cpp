// The object's life touches nothing in TarnCfg, deleting it through the
// interface destroys all of it, and handing it a widget adopts nothing.

#include "StandInJournal.h"
#include "TarnCfgRemPlugin.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace {

using Lifetime = StandInTest;

TEST_F(Lifetime, ConstructingAndDestroyingCallsNothing)
{
    {
        TarnCfgRemPlugin plugin;
    }
    // A heap object ends through the deleting destructor instead; a library call made in either
    // lifetime would show in the journal.
    delete new TarnCfgRemPlugin;
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

TEST_F(Lifetime, ConstructedWithoutParent)
{
    TarnCfgRemPlugin plugin;
    EXPECT_EQ(plugin.parent(), nullptr);
}

TEST_F(Lifetime, DeletingThroughTheInterfaceDestroysTheWholeObject)
{
    auto* plugin = new TarnCfgRemPlugin;
    // Two witnesses for the QObject part: QPointer turns null once the object is gone, and
    // ~QObject emits the destroyed signal.
    QPointer<QObject> watch(plugin);
    bool destroyed = false;
    QObject::connect(plugin, &QObject::destroyed, [&destroyed] { destroyed = true; });
    Kelvo::IpluginInterfaceAPI* api = plugin;
    // If the addresses were equal, the delete below would not show that the pointer is adjusted
    // back to the start of the object.
    ASSERT_NE(static_cast<void*>(api), static_cast<void*>(plugin))
        << "the interface part lies behind the QObject part";

    delete api;

    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

TEST_F(Lifetime, SetParentAdoptsNothing)
{
    QWidget widget;
    TarnCfgRemPlugin plugin;

    ASSERT_TRUE(static_cast<Kelvo::IpluginInterfaceAPI&>(plugin).SetParent(&widget));

    // An adopted object would be deleted by its parent although its creator owns it too.
    EXPECT_EQ(widget.parent(), nullptr);
    EXPECT_EQ(plugin.parent(), nullptr);
    EXPECT_TRUE(widget.children().isEmpty());
    EXPECT_TRUE(plugin.children().isEmpty());
}

} // namespace
