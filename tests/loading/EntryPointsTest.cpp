// The two entry points as the loader calls them, resolved by their plain
// names from the built file.

#include "ExpectedMetaData.h"
#include "IpluginInterfaceAPI.h"
#include "StandInJournal.h"

#include <QtCore/QLibrary>
#include <QtCore/QPointer>

using namespace pluginhost;

namespace {

class EntryPoints : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
        queryMetaData =
            reinterpret_cast<const char* (*)()>(library.resolve("qt_plugin_query_metadata"));
        instance = reinterpret_cast<QObject* (*)()>(library.resolve("qt_plugin_instance"));
        ASSERT_NE(queryMetaData, nullptr);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override
    {
        library.unload();
        StandInTest::TearDown();
    }

    QLibrary library{QStringLiteral(TARNCFGREMPLUGIN_FILE)};
    const char* (*queryMetaData)() = nullptr;
    QObject* (*instance)() = nullptr;
};

TEST_F(EntryPoints, BlockIsTheMarkerThenQtsBinaryJson)
{
    // The length is passed explicitly because binary JSON contains zero bytes, at which a plain C
    // string would end.
    const QByteArray block(queryMetaData(), int(metaDataBlockSize));

    ASSERT_TRUE(block.startsWith(metaDataMarker)) << "marker with its two spaces";
    EXPECT_EQ(fromBinaryJson(block.mid(int(metaDataMarkerSize))).object(), expectedMetaData());
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

TEST_F(EntryPoints, InstanceIsKeptUntilItsOwnerDeletesIt)
{
    QObject* first = instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(instance(), first);
    EXPECT_EQ(first->parent(), nullptr);
    EXPECT_NE(qobject_cast<Kelvo::IpluginInterfaceAPI*>(first), nullptr);

    QPointer<QObject> watchFirst(first);
    delete first;
    ASSERT_TRUE(watchFirst.isNull());

    // Not compared with the first address, which the allocator may hand out again; watchFirst has
    // already shown that the old object is gone.
    QObject* second = instance();
    ASSERT_NE(second, nullptr);
    QPointer<QObject> watchSecond(second);
    EXPECT_EQ(instance(), second);
    EXPECT_STREQ(second->metaObject()->className(), "TarnCfgRemPlugin");
    EXPECT_NE(qobject_cast<Kelvo::IpluginInterfaceAPI*>(second), nullptr);
    delete second;
    EXPECT_TRUE(watchSecond.isNull());

    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

} // namespace
