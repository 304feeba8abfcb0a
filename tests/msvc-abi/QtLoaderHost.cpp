// The plugin as the Kelvo host meets it in MSVC's ABI: Qt 5.6's own loader,
// built in that ABI, loads it from a plugins folder, casts it, drives every
// operation against the stand-in (the adapter's contract: answers passed on
// unchanged, the null refusals, the immediate answers, qt_metacast's exact
// names, the instance's lifetime) and unloads it.

#include "Checks.h"
#include "IpluginInterfaceAPI.h"
#include "TarnCfgControl.h"

#include <QtCore/QDir>
#include <QtCore/QPluginLoader>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <windows.h>

namespace {

struct CallBackArguments {
    void* first = nullptr;
    void* second = nullptr;
    long third = 0;
    int fourth = 0;
    int calls = 0;
} received;

void KELVO_REMCALLBACK_CONVENTION hostCallBack(void* first, void* second, long third, int fourth)
{
    received.first = first;
    received.second = second;
    received.third = third;
    received.fourth = fourth;
    ++received.calls;
}

QStringList functionsCalled()
{
    QStringList names;
    for (const TarnCfgStandIn::Call& call : TarnCfgStandIn::journal())
        names << call.function;
    return names;
}

// qt_metacast answers by exact name: the class, QObject, the interface's
// short name and its identifier; nothing else.
struct MetaCastCase {
    const char* name;
    int answer; // 0: null, 1: the object, 2: the interface
};
const MetaCastCase metaCastCases[] = {
    {nullptr, 0},
    {"TarnCfgRemPlugin", 1},
    {"QObject", 1},
    {"IpluginInterfaceAPI", 2},
    {"com.Kelvo.IpluginInterfaceAPI/4.0", 2},
    {"Kelvo::IpluginInterfaceAPI", 0},
    {"com.Kelvo.IpluginInterfaceAPI/4.1", 0},
    {"IPluginInterfaceAPI", 0},
    {"", 0},
};

void checkMetaCast(QObject* object, Kelvo::IpluginInterfaceAPI* api)
{
    for (const MetaCastCase& c : metaCastCases) {
        void* const expected = c.answer == 1   ? static_cast<void*>(object)
                               : c.answer == 2 ? static_cast<void*>(api)
                                               : nullptr;
        check(object->qt_metacast(c.name) == expected, c.name ? c.name : "(null)", __LINE__);
    }
}

// The five null pointers the adapter refuses with false, calling nothing.
void checkNullRefusals(Kelvo::IpluginInterfaceAPI* api)
{
    TarnCfgStandIn::clearJournal();
    int anything = 0;
    CHECK(!api->SetTreePoint(nullptr));
    CHECK(!api->SetParent(nullptr));
    CHECK(!api->SetExplainationWnd(nullptr));
    CHECK(!api->SetPluginParam(1, nullptr, 4));
    CHECK(!api->RemSetTarnCallBack(hostCallBack, nullptr));
    CHECK(TarnCfgStandIn::journal().isEmpty());
    // A refusal of the library's is the host's answer too.
    TarnCfgStandIn::setAnswer(QStringLiteral("SetRemTreePoint"), false);
    CHECK(!api->SetTreePoint(&anything));
    TarnCfgStandIn::reset();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::printf("usage: msvc-abi-host PLUGINS_FOLDER\n");
        return 100;
    }
    const QString plugin = QDir(QString::fromLocal8Bit(argv[1]))
                               .absoluteFilePath(QStringLiteral("TarnCfgRemPlugin.dll"));
    QPluginLoader loader(plugin);
    CHECK(loader.load());
    CHECK(loader.metaData().value(QStringLiteral("IID")).toString() ==
          QLatin1String("TarnCfgRemPlugin"));
    QObject* instance = loader.instance();
    Kelvo::IpluginInterfaceAPI* api = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    CHECK(api != nullptr);
    if (!api) {
        std::printf("%s\n", qPrintable(loader.errorString()));
        return failedChecks();
    }
    TarnCfgStandIn::reset();
    checkMetaCast(instance, api);
    checkNullRefusals(api);

    // Every operation in the header's order, with values the journal shows.
    CHECK(api->GetPluginID() == QLatin1String("TarnCfgRem"));
    CHECK(!api->GetShowName().isEmpty());
    CHECK(!api->GetShowDescription().isEmpty());
    const QImage icon = api->GetShowIcon().toImage().convertToFormat(QImage::Format_ARGB32);
    CHECK(icon.size() == QSize(32, 32));
    CHECK(qAlpha(icon.pixel(0, 0)) == 0);
    CHECK(icon.pixel(16, 16) == qRgba(255, 255, 255, 255));
    CHECK(icon.pixel(5, 16) == qRgba(0x2e, 0x6d, 0xb4, 255));
    int tree = 0;
    int explain = 0;
    int param = 0;
    QWidget parent;
    CHECK(api->SetUserID(42));
    CHECK(api->SetLanguage(2));
    CHECK(api->SetTreePoint(&tree));
    CHECK(api->SetParent(&parent));
    CHECK(api->SetExplainationWnd(&explain));
    CHECK(api->SetPlayProperty(Kelvo::tagRemPlayConfigIn()));
    CHECK(api->SetPluginParam(3, &param, sizeof param));
    CHECK(api->InitLibarary());
    CHECK(api->BeShow());
    QMap<QString, QString> nodes;
    CHECK(api->GetNodes(nodes));
    CHECK(api->LocateToNode(QStringLiteral("node"), 1));
    CHECK(api->ShowOnlyOneNode(QStringLiteral("node"), 1));
    CHECK(api->ShowView());
    CHECK(api->CanClose());
    CHECK(api->CloseStream());
    CHECK(api->HideView());
    api->UninitLibarary();
    int context = 0;
    CHECK(api->RemSetTarnCallBack(hostCallBack, &context));

    const QStringList expected{
        QStringLiteral("GetRemPluginID"),        QStringLiteral("GetRemShowName"),
        QStringLiteral("GetRemShowDescription"), QStringLiteral("GetRemShowIcon"),
        QStringLiteral("SetRemUserID"),          QStringLiteral("SetRemLanguage"),
        QStringLiteral("SetRemTreePoint"),       QStringLiteral("SetRemParent"),
        QStringLiteral("SetRemExplainWnd"),      QStringLiteral("SetRemPluginParam"),
        QStringLiteral("InitRemLibarary"),       QStringLiteral("BeRemShow"),
        QStringLiteral("RemLocateToNode"),       QStringLiteral("ShowRemView"),
        QStringLiteral("CanRemClose"),           QStringLiteral("CloseRemStream"),
        QStringLiteral("HideRemView"),           QStringLiteral("UninitRemLibarary"),
        QStringLiteral("RemSetCallBack")};
    const QStringList called = functionsCalled();
    CHECK(called == expected);
    if (called != expected)
        std::printf("journal: %s\n", qPrintable(called.join(QStringLiteral(", "))));
    const QList<TarnCfgStandIn::Call> journal = TarnCfgStandIn::journal();
    CHECK(journal.size() > 9 && journal.at(4).arguments == QVariantList{qlonglong(42)});
    CHECK(journal.size() > 9 &&
          journal.at(9).arguments ==
              (QVariantList{3, TarnCfgStandIn::pointerArgument(&param), uint(sizeof param)}));

    // The library calls back through the __stdcall pointer it was given.
    int first = 0;
    int second = 0;
    const TarnCfgStandIn::CallBackOutcome outcome =
        TarnCfgStandIn::invokeCallBack(&first, &second, 7, 9);
    CHECK(outcome.called && received.calls == 1);
    CHECK(received.first == &first && received.second == &second);
    CHECK(received.third == 7 && received.fourth == 9);
    CHECK(!outcome.stackMeasured || outcome.stackDrift == 0);

    // One instance until its owner deletes it; then a new one. Deleted and
    // unloaded as Qt 5.6 does it: the DLL leaves the process.
    CHECK(loader.instance() == instance);
    delete instance;
    QObject* renewed = loader.instance();
    CHECK(renewed != nullptr);
    CHECK(qobject_cast<Kelvo::IpluginInterfaceAPI*>(renewed) != nullptr);
    delete renewed;
    CHECK(loader.unload());
    CHECK(GetModuleHandleW(reinterpret_cast<const wchar_t*>(
              QDir::toNativeSeparators(plugin).utf16())) == nullptr);

    return checksDone();
}
