// Every operation that reaches TarnCfg: exactly one call of exactly its
// function, with the host's arguments unchanged, and the library's answer
// handed back whichever it is.

#include "HostObjects.h"
#include "StandInJournal.h"
#include "TarnCfgRemPlugin.h"

#include <climits>
#include <functional>

namespace {

using TarnCfgStandIn::Call;
using TarnCfgStandIn::pointerArgument;

// `operation` drives the plugin through the interface and `expected` builds the journal entry that
// must result. Both are functions taking the same HostObjects because the addresses they pass and
// compare exist only once the test has created its host; a Call stored in the table could not know
// them.
struct ForwardingCase {
    const char* name;
    std::function<bool(Kelvo::IpluginInterfaceAPI&, HostObjects&)> operation;
    std::function<Call(HostObjects&)> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on failure,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const ForwardingCase& c, std::ostream* os)
{
    *os << c.name;
}

// A function pointer does not convert to void* portably, so it goes through an integer of pointer
// width and is widened to 64 bits, a type QVariant can hold and compare. A null callback becomes
// 0.
QVariant callBackArgument(RemCallBack callBack)
{
    return qulonglong(reinterpret_cast<quintptr>(callBack));
}

// Rows pair an interface operation with the TarnCfg function it must reach, so SetExplainationWnd
// expects SetRemExplainWnd. QVariant stores a type along with the number: long arguments are
// written as qlonglong, int and unsigned int ones keep their own type.
const ForwardingCase forwardingCases[] = {
    {"SetUserID_zero", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetUserID(0); },
     [](HostObjects&) {
         return Call{"SetRemUserID", {qlonglong(0)}};
     }},
    {"SetUserID_negative",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetUserID(-42); },
     [](HostObjects&) {
         return Call{"SetRemUserID", {qlonglong(-42)}};
     }},
    {"SetUserID_min",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetUserID(LONG_MIN); },
     [](HostObjects&) {
         // LONG_MIN follows the platform: -2147483648 where long has 32 bits, as on Windows, and
         // the 64-bit minimum on 64-bit Linux, where this row would catch a detour through int.
         return Call{"SetRemUserID", {qlonglong(LONG_MIN)}};
     }},
    {"SetUserID_max",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetUserID(LONG_MAX); },
     [](HostObjects&) {
         return Call{"SetRemUserID", {qlonglong(LONG_MAX)}};
     }},
    {"SetLanguage_zero",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetLanguage(0); },
     [](HostObjects&) {
         return Call{"SetRemLanguage", {0}};
     }},
    {"SetLanguage_negative",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetLanguage(-1); },
     [](HostObjects&) {
         return Call{"SetRemLanguage", {-1}};
     }},
    {"SetLanguage_min",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetLanguage(INT_MIN); },
     [](HostObjects&) {
         return Call{"SetRemLanguage", {INT_MIN}};
     }},
    {"SetLanguage_max",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.SetLanguage(INT_MAX); },
     [](HostObjects&) {
         return Call{"SetRemLanguage", {INT_MAX}};
     }},
    {"SetTreePoint",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) { return p.SetTreePoint(&h.tree); },
     [](HostObjects& h) {
         return Call{"SetRemTreePoint", {pointerArgument(&h.tree)}};
     }},
    {"SetParent",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) { return p.SetParent(&h.parent); },
     [](HostObjects& h) {
         return Call{"SetRemParent", {pointerArgument(&h.parent)}};
     }},
    {"SetExplainationWnd",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         return p.SetExplainationWnd(&h.explainWindow);
     },
     [](HostObjects& h) {
         return Call{"SetRemExplainWnd", {pointerArgument(&h.explainWindow)}};
     }},
    {"SetPluginParam_zeros",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         return p.SetPluginParam(0, &h.pluginParam, 0u);
     },
     [](HostObjects& h) {
         return Call{"SetRemPluginParam", {0, pointerArgument(&h.pluginParam), 0u}};
     }},
    {"SetPluginParam_allOnes",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         return p.SetPluginParam(-1, &h.pluginParam, UINT_MAX);
     },
     [](HostObjects& h) {
         return Call{"SetRemPluginParam", {-1, pointerArgument(&h.pluginParam), UINT_MAX}};
     }},
    {"SetPluginParam_extremes",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         return p.SetPluginParam(INT_MIN, &h.pluginParam, 0x80000000u);
     },
     [](HostObjects& h) {
         return Call{"SetRemPluginParam", {INT_MIN, pointerArgument(&h.pluginParam), 0x80000000u}};
     }},
    {"SetPluginParam_order",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         // 7 and 11 differ, so exchanged numbers show here; the row with two zeros cannot reveal
         // that.
         return p.SetPluginParam(7, &h.pluginParam, 11u);
     },
     [](HostObjects& h) {
         return Call{"SetRemPluginParam", {7, pointerArgument(&h.pluginParam), 11u}};
     }},
    {"InitLibarary", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.InitLibarary(); },
     [](HostObjects&) {
         return Call{"InitRemLibarary", {}};
     }},
    {"BeShow", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.BeShow(); },
     [](HostObjects&) {
         return Call{"BeRemShow", {}};
     }},
    {"LocateToNode_text",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         return p.LocateToNode(QStringLiteral("Station 7/Feeder B"), 3);
     },
     [](HostObjects&) {
         return Call{"RemLocateToNode", {QStringLiteral("Station 7/Feeder B"), 3}};
     }},
    {"LocateToNode_nonAscii",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) {
         // Latin-1 has neither the Cyrillic nor the Japanese characters, so a detour through it
         // would lose them and fail the comparison.
         return p.LocateToNode(QString::fromUtf8("Подстанция/変電所 №2"), -1);
     },
     [](HostObjects&) {
         return Call{"RemLocateToNode", {QString::fromUtf8("Подстанция/変電所 №2"), -1}};
     }},
    {"LocateToNode_empty",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.LocateToNode(QString(), INT_MIN); },
     [](HostObjects&) {
         return Call{"RemLocateToNode", {QString(), INT_MIN}};
     }},
    {"ShowView", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.ShowView(); },
     [](HostObjects&) {
         return Call{"ShowRemView", {}};
     }},
    {"CanClose", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.CanClose(); },
     [](HostObjects&) {
         return Call{"CanRemClose", {}};
     }},
    {"CloseStream", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.CloseStream(); },
     [](HostObjects&) {
         return Call{"CloseRemStream", {}};
     }},
    {"HideView", [](Kelvo::IpluginInterfaceAPI& p, HostObjects&) { return p.HideView(); },
     [](HostObjects&) {
         return Call{"HideRemView", {}};
     }},
    {"RemSetTarnCallBack",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         return p.RemSetTarnCallBack(&HostObjects::callBack, &h.callBackContext);
     },
     [](HostObjects& h) {
         return Call{
             "RemSetCallBack",
             {callBackArgument(&HostObjects::callBack), pointerArgument(&h.callBackContext)}};
     }},
    {"RemSetTarnCallBack_nullCallBack",
     [](Kelvo::IpluginInterfaceAPI& p, HostObjects& h) {
         // A null callback is still passed on when the context is not null; it is the context that
         // decides whether the plugin refuses the call.
         return p.RemSetTarnCallBack(nullptr, &h.callBackContext);
     },
     [](HostObjects& h) {
         return Call{"RemSetCallBack",
                     {callBackArgument(nullptr), pointerArgument(&h.callBackContext)}};
     }},
};

// StandInTest supplies the fixture and WithParamInterface adds the row; TestWithParam would bring
// in a second ::testing::Test base.
class Forwarding : public StandInTest, public ::testing::WithParamInterface<ForwardingCase> {};

TEST_P(Forwarding, OneCallWithTheHostsArgumentsAndTheLibrarysAnswer)
{
    TarnCfgRemPlugin plugin;
    Kelvo::IpluginInterfaceAPI& api = plugin;
    HostObjects host;
    // Built from the same `host` that the operation gets below; another HostObjects would have
    // other addresses and its pointer arguments would not match.
    const Call expected = GetParam().expected(host);

    // Both answers are tried because a method that ignored the library and returned a constant
    // would pass with one of them.
    for (const bool answer : {false, true}) {
        // Each pass needs an empty journal: the comparison below accepts exactly one entry, and
        // the call left from the first pass would make it two.
        TarnCfgStandIn::reset();
        TarnCfgStandIn::setAnswer(expected.function, answer);
        EXPECT_EQ(GetParam().operation(api, host), answer) << "library answered " << answer;
        // Comparing whole lists checks function, arguments and number of calls at once, so an
        // extra or repeated call fails too.
        EXPECT_EQ(TarnCfgStandIn::journal(), (QList<Call>{expected}));
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, Forwarding, ::testing::ValuesIn(forwardingCases),
                         [](const ::testing::TestParamInfo<ForwardingCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, which the case names have to respect.
                             return std::string(info.param.name);
                         });

TEST_F(StandInTest, UninitLibararyReleasesTheLibraryOnce)
{
    TarnCfgRemPlugin plugin;
    static_cast<Kelvo::IpluginInterfaceAPI&>(plugin).UninitLibarary();
    // Read while the plugin is still alive, so the entry cannot come from its destructor.
    EXPECT_EQ(TarnCfgStandIn::journal(), (QList<Call>{Call{"UninitRemLibarary", {}}}));
}

} // namespace
