// The plugin as the Kelvo host meets it in MSVC's ABI: Qt 5.6's own loader,
// built in that ABI, loads it from a plugins folder, casts it, drives every
// operation against the stand-in and unloads it. A plain program, since
// GoogleTest needs the compiled part of libc++, which this kit lacks: each
// failed check prints a line, and the exit status is their number.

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

int failures = 0;

void check(bool passed, const char* what, int line)
{
    if (!passed) {
        std::printf("FAIL line %d: %s\n", line, what);
        ++failures;
    }
}
#define CHECK(condition) check((condition), #condition, __LINE__)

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
        return failures;
    }
    TarnCfgStandIn::reset();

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

    // Deleted and unloaded as Qt 5.6 does it: the DLL leaves the process.
    delete instance;
    CHECK(loader.unload());
    CHECK(GetModuleHandleW(reinterpret_cast<const wchar_t*>(
              QDir::toNativeSeparators(plugin).utf16())) == nullptr);

    std::printf("%s: %d failed checks\n", failures ? "FAILED" : "passed", failures);
    return failures;
}
