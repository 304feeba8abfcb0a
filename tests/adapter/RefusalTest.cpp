// Operations the plugin settles itself: the five null-pointer refusals and
// the three immediate answers. None of them may reach TarnCfg, so the library
// is scripted to answer the opposite and the journal must stay empty.

#include "HostObjects.h"
#include "StandInJournal.h"
#include "TarnCfgRemPlugin.h"

#include <climits>
#include <functional>

namespace {

// `answer` is what the plugin must return by itself; the library is scripted with its opposite.
struct SettledCase {
    const char* name;
    std::function<bool(Kelvo::IpluginInterfaceAPI&, HostObjects&)> operation;
    bool answer;
};

void PrintTo(const SettledCase& c, std::ostream* os)
{
    *os << c.name;
}

// The functions a settled operation might wrongly reach. A new refusal needs its function here for
// a forwarded call to return the wrong answer as well; the journal check does not depend on this
// list.
const char* const libraryFunctions[] = {"SetRemTreePoint",   "SetRemParent",   "SetRemExplainWnd",
                                        "SetRemPluginParam", "RemSetCallBack", "RemLocateToNode",
                                        "InitRemLibarary",   "BeRemShow"};

// Static storage lets the captureless lambda in the table use it.
const Kelvo::tagRemPlayConfigIn playConfig{};

const SettledCase settledCases[] = {
    {"SetTreePoint_null",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetTreePoint(nullptr); }, false},
    {"SetParent_null",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetParent(nullptr); }, false},
    {"SetExplainationWnd_null",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetExplainationWnd(nullptr); },
     false},
    {"SetPluginParam_nullWithZeros",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetPluginParam(0, nullptr, 0u); },
     false},
    {"SetPluginParam_nullWithAllOnes",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         // The pointer alone decides: with 0 and 0 above and with -1 and UINT_MAX here the refusal
         // is the same.
         return p.SetPluginParam(-1, nullptr, UINT_MAX);
     },
     false},
    {"RemSetTarnCallBack_nullContext",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         // A usable callback does not make up for a missing context.
         return p.RemSetTarnCallBack(&HostObjects::callBack, nullptr);
     },
     false},
    {"RemSetTarnCallBack_bothNull",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         return p.RemSetTarnCallBack(nullptr, nullptr);
     },
     false},
    {"SetPlayProperty",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetPlayProperty(playConfig); },
     true},
    {"ShowOnlyOneNode_text",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         return p.ShowOnlyOneNode(QStringLiteral("Station 7"), 2);
     },
     true},
    {"ShowOnlyOneNode_empty",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         return p.ShowOnlyOneNode(QString(), INT_MIN);
     },
     true},
};

class Settled : public StandInTest, public ::testing::WithParamInterface<SettledCase> {};

TEST_P(Settled, AnsweredWithoutTheLibrary)
{
    TarnCfgRemPlugin plugin;
    // Where a row expects false the listed functions answer true, and the other way round, so a
    // forwarded answer cannot pass for the plugin's own.
    for (const char* function : libraryFunctions)
        TarnCfgStandIn::setAnswer(QString::fromLatin1(function), !GetParam().answer);

    HostObjects host;
    EXPECT_EQ(GetParam().operation(plugin, host), GetParam().answer);
    // Catches a library call whose answer was thrown away, which the line above would miss.
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Operations, Settled, ::testing::ValuesIn(settledCases),
                         [](const ::testing::TestParamInfo<SettledCase>& info) {
                             return std::string(info.param.name);
                         });

// GetNodes has its own suite because it takes a map by reference, so the map has to be compared as
// well as the answer.
class GetNodes : public StandInTest,
                 public ::testing::WithParamInterface<QMap<QString, QString>> {};

TEST_P(GetNodes, AnswersTrueAndLeavesTheMapAsItCame)
{
    TarnCfgRemPlugin plugin;
    // GetParam() is const and GetNodes takes a reference it could write to, hence the copy.
    // `before` shares its data, but a write would detach `nodes` and leave `before` with the old
    // content.
    QMap<QString, QString> nodes = GetParam();
    const QMap<QString, QString> before = nodes;

    EXPECT_TRUE(static_cast<Kelvo::IpluginInterfaceAPI&>(plugin).GetNodes(nodes));
    EXPECT_EQ(nodes, before);
    EXPECT_TRUE(TarnCfgStandIn::journal().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Maps, GetNodes,
                         ::testing::Values(QMap<QString, QString>{},
                                           QMap<QString, QString>{
                                               {QStringLiteral("n1"), QStringLiteral("Feeder A")},
                                               {QStringLiteral("n2"), QString()}}),
                         [](const ::testing::TestParamInfo<QMap<QString, QString>>& info) {
                             // The two maps are told apart by being empty or not; a second map
                             // with entries would repeat a name, which GoogleTest rejects.
                             return info.param.isEmpty() ? "empty" : "withEntries";
                         });

} // namespace
