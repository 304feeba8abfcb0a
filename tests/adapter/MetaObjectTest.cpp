// The meta-object moc builds for the class and the cast rules the host's
// qobject_cast relies on.

#include "StandInJournal.h"
#include "TarnCfgRemPlugin.h"

#include <gtest/gtest.h>

namespace {

enum class Answer { Null, Object, Interface };

// `label` names the test, because `name` is what qt_metacast is asked for and may be null or hold
// dots, colons and spaces, which a test name cannot.
struct MetaCastCase {
    const char* label;
    const char* name;
    Answer answer;
};

// Streaming a null const char* is undefined behaviour, and the first row has one.
void PrintTo(const MetaCastCase& c, std::ostream* os)
{
    *os << (c.name ? c.name : "(null)");
}

// The asked name is compared as plain text with the class name, the short base name and the
// interface identifier, then handed to QObject. So the qualified base name, another letter case,
// another version or one trailing space gives null.
const MetaCastCase metaCastCases[] = {
    {"null", nullptr, Answer::Null},
    {"className", "TarnCfgRemPlugin", Answer::Object},
    {"baseShortName", "IpluginInterfaceAPI", Answer::Interface},
    {"interfaceIdentifier", "com.Kelvo.IpluginInterfaceAPI/4.0", Answer::Interface},
    {"qualifiedBaseName", "Kelvo::IpluginInterfaceAPI", Answer::Null},
    {"classNameLowerCase", "tarncfgremplugin", Answer::Null},
    {"baseNameOtherCase", "IPluginInterfaceAPI", Answer::Null},
    {"identifierUpperCase", "COM.KELVO.IPLUGININTERFACEAPI/4.0", Answer::Null},
    {"identifierOtherVersion", "com.Kelvo.IpluginInterfaceAPI/4.1", Answer::Null},
    {"identifierTrailingSpace", "com.Kelvo.IpluginInterfaceAPI/4.0 ", Answer::Null},
    {"identifierPrefix", "com.Kelvo.IpluginInterfaceAPI", Answer::Null},
    {"empty", "", Answer::Null},
    {"qobject", "QObject", Answer::Object},
};

class MetaCast : public ::testing::TestWithParam<MetaCastCase> {};

TEST_P(MetaCast, AnswersByExactName)
{
    TarnCfgRemPlugin plugin;
    void* expected = nullptr;
    switch (GetParam().answer) {
    case Answer::Null:
        break;
    case Answer::Object:
        expected = static_cast<QObject*>(&plugin);
        break;
    case Answer::Interface:
        // The cast must come before the address loses its type: assigning &plugin directly to the
        // void* would give the start of the object, not its interface part.
        expected = static_cast<Kelvo::IpluginInterfaceAPI*>(&plugin);
        break;
    }
    EXPECT_EQ(plugin.qt_metacast(GetParam().name), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, MetaCast, ::testing::ValuesIn(metaCastCases),
                         [](const ::testing::TestParamInfo<MetaCastCase>& info) {
                             return std::string(info.param.label);
                         });

TEST(MetaObject, DescribesAPlainQObjectSubclass)
{
    TarnCfgRemPlugin plugin;
    const QMetaObject& meta = TarnCfgRemPlugin::staticMetaObject;

    EXPECT_EQ(plugin.metaObject(), &meta);
    EXPECT_STREQ(meta.className(), "TarnCfgRemPlugin");
    EXPECT_EQ(meta.superClass(), &QObject::staticMetaObject);
    // The count includes inherited members and the offset is the number inherited, so equal values
    // mean the class adds none. constructorCount leaves inherited ones out and is compared with 0.
    EXPECT_EQ(meta.methodCount(), meta.methodOffset()) << "no signals, slots or invokables";
    EXPECT_EQ(meta.propertyCount(), meta.propertyOffset());
    EXPECT_EQ(meta.enumeratorCount(), meta.enumeratorOffset());
    EXPECT_EQ(meta.classInfoCount(), meta.classInfoOffset());
    EXPECT_EQ(meta.constructorCount(), 0);
    EXPECT_TRUE(plugin.inherits("QObject"));
}

TEST(MetaObject, QobjectCastFindsTheInterfacePart)
{
    TarnCfgRemPlugin plugin;
    QObject* object = &plugin;
    QObject other;

    // The cast asks qt_metacast for the interface identifier, so the result is the adjusted
    // interface address; a plain QObject does not know the identifier and gives null.
    EXPECT_EQ(qobject_cast<Kelvo::IpluginInterfaceAPI*>(object),
              static_cast<Kelvo::IpluginInterfaceAPI*>(&plugin));
    EXPECT_EQ(qobject_cast<Kelvo::IpluginInterfaceAPI*>(&other), nullptr);
}

TEST(MetaObject, MetaCallIsQObjectsOwn)
{
    TarnCfgRemPlugin plugin;
    plugin.setObjectName(QStringLiteral("rem"));
    QString viaPlugin;
    QString viaQObject;
    // For ReadProperty, element 0 points to where the value is written.
    void* pluginArguments[] = {&viaPlugin};
    void* qobjectArguments[] = {&viaQObject};

    const int objectNameIndex = QObject::staticMetaObject.indexOfProperty("objectName");
    // The qualified call skips the plugin's override. The returned numbers must agree too: QObject
    // subtracts its own property count, and a negative result means the index was handled.
    EXPECT_EQ(
        plugin.qt_metacall(QMetaObject::ReadProperty, objectNameIndex, pluginArguments),
        plugin.QObject::qt_metacall(QMetaObject::ReadProperty, objectNameIndex, qobjectArguments));
    EXPECT_EQ(viaPlugin, QStringLiteral("rem"));
    EXPECT_EQ(viaPlugin, viaQObject);
}

TEST(MetaObject, TranslatesThroughTheStaticMetaObject)
{
    // No translator is installed: the text comes back with %n filled in.
    EXPECT_EQ(TarnCfgRemPlugin::tr("Remote"), QStringLiteral("Remote"));
    // "tree" is the disambiguation text for translators and stays out of the result.
    EXPECT_EQ(TarnCfgRemPlugin::tr("%n node(s)", "tree", 2), QStringLiteral("2 node(s)"));
}

} // namespace
