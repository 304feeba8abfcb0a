#include "Drive.h"

#include "OpenedPlugin.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

namespace {

// What a host owns and hands to the plugin for the length of the steps.
struct HostContext {
    QWidget window;
    QWidget explainWindow;
    int tree[4] = {1, 2, 3, 4};
    unsigned char pluginParam[16] = {};
    Kelvo::tagRemPlayConfigIn playConfig{};
    int callBackContext = 0;
};

void KELVO_REMCALLBACK_CONVENTION hostCallBack(void*, void*, long, int) {}

QString pointerText(const char* what, const void* pointer)
{
    return QStringLiteral("%1 0x%2").arg(QLatin1String(what)).arg(quintptr(pointer), 0, 16);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Each step handed on as soon as it has been taken.
class StepLog {
public:
    explicit StepLog(const std::function<void(const Step&)>& notify)
        : onStep(notify)
    {
    }

    void answer(const QString& operation, const QString& arguments, bool value)
    {
        take({operation, arguments, value,
              value ? QStringLiteral("true") : QStringLiteral("false")});
    }

    // The step outlives the unload at the end of the run.
    void text(const QString& operation, const QString& value)
    {
        const QString kept = OpenedPlugin::keep(value);
        take({operation, QString(), kept, quoted(kept)});
    }

    void noResult(const QString& operation, const QString& arguments, const QString& text)
    {
        take({operation, arguments, QJsonValue(), text});
    }

    void take(Step step)
    {
        if (step.id.isEmpty())
            step.id = step.operation;
        onStep(step);
    }

private:
    const std::function<void(const Step&)>& onStep;
};

void drive(Kelvo::IpluginInterfaceAPI& api, HostContext& host, StepLog& steps)
{
    steps.text(QStringLiteral("GetPluginID"), api.GetPluginID());
    steps.text(QStringLiteral("GetShowName"), api.GetShowName());
    steps.text(QStringLiteral("GetShowDescription"), api.GetShowDescription());
    const QSize icon = api.GetShowIcon().size();
    steps.take({QStringLiteral("GetShowIcon"), QString(), sizeJson(icon),
                QStringLiteral("pixmap %1x%2").arg(icon.width()).arg(icon.height())});

    const long userId = 1001;
    const int language = 1033;
    steps.answer(QStringLiteral("SetUserID"), QString::number(userId), api.SetUserID(userId));
    steps.answer(QStringLiteral("SetLanguage"), QString::number(language),
                 api.SetLanguage(language));
    steps.answer(QStringLiteral("SetTreePoint"), pointerText("tree", host.tree),
                 api.SetTreePoint(host.tree));
    steps.answer(QStringLiteral("SetParent"), pointerText("QWidget", &host.window),
                 api.SetParent(&host.window));
    steps.answer(QStringLiteral("SetExplainationWnd"), pointerText("QWidget", &host.explainWindow),
                 api.SetExplainationWnd(&host.explainWindow));
    steps.answer(QStringLiteral("SetPlayProperty"), QStringLiteral("tagRemPlayConfigIn"),
                 api.SetPlayProperty(host.playConfig));
    const int paramKind = 1;
    const unsigned int paramSize = sizeof host.pluginParam;
    steps.answer(QStringLiteral("SetPluginParam"),
                 QStringLiteral("%1, %2, %3")
                     .arg(paramKind)
                     .arg(pointerText("param", host.pluginParam))
                     .arg(paramSize),
                 api.SetPluginParam(paramKind, host.pluginParam, paramSize));
    steps.answer(QStringLiteral("RemSetTarnCallBack"),
                 QStringLiteral("%1, %2").arg(
                     pointerText("callback", reinterpret_cast<const void*>(&hostCallBack)),
                     pointerText("context", &host.callBackContext)),
                 api.RemSetTarnCallBack(&hostCallBack, &host.callBackContext));

    steps.answer(QStringLiteral("InitLibarary"), QString(), api.InitLibarary());
    steps.answer(QStringLiteral("BeShow"), QString(), api.BeShow());
    QMap<QString, QString> nodes;
    const bool gotNodes = api.GetNodes(nodes);
    steps.take(
        {QStringLiteral("GetNodes"), QStringLiteral("map"),
         QJsonObject{{QStringLiteral("answer"), gotNodes}, {QStringLiteral("nodes"), nodes.size()}},
         QStringLiteral("%1, %2 node(s)")
             .arg(gotNodes ? QStringLiteral("true") : QStringLiteral("false"))
             .arg(nodes.size())});
    const QString node = QStringLiteral("Root");
    steps.answer(QStringLiteral("LocateToNode"), quoted(node) + QStringLiteral(", 0"),
                 api.LocateToNode(node, 0));
    steps.answer(QStringLiteral("ShowOnlyOneNode"), quoted(node) + QStringLiteral(", 0"),
                 api.ShowOnlyOneNode(node, 0));
    steps.answer(QStringLiteral("ShowView"), QString(), api.ShowView());
    steps.answer(QStringLiteral("CanClose"), QString(), api.CanClose());
    steps.answer(QStringLiteral("CloseStream"), QString(), api.CloseStream());
    steps.answer(QStringLiteral("HideView"), QString(), api.HideView());
    api.UninitLibarary();
    steps.noResult(QStringLiteral("UninitLibarary"), QString(), QStringLiteral("(no result)"));
}

} // namespace

ChildOutcome takeIdentity(const QString& file)
{
    ChildOutcome outcome;
    OpenedPlugin plugin(file);
    outcome.failure = plugin.open();
    if (outcome.failure.failed())
        return outcome;
    Kelvo::IpluginInterfaceAPI* api = plugin.api();
    outcome.identity = {OpenedPlugin::keep(api->GetPluginID()),
                        OpenedPlugin::keep(api->GetShowName()),
                        OpenedPlugin::keep(api->GetShowDescription()), api->GetShowIcon().size()};
    outcome.hasIdentity = true;
    plugin.deleteInstance();
    plugin.unload();
    return outcome;
}

ChildOutcome driveEveryOperation(const QString& file,
                                 const std::function<void(const Step&)>& onStep)
{
    ChildOutcome outcome;
    OpenedPlugin plugin(file);
    outcome.failure = plugin.open();
    if (outcome.failure.failed())
        return outcome;

    StepLog steps(onStep);
    HostContext host;
    drive(*plugin.api(), host, steps);

    plugin.deleteInstance();
    steps.take({QStringLiteral("delete instance"), QString(), QJsonValue(), QStringLiteral("done"),
                false, QStringLiteral("delete-instance")});
    // As the host's Qt 5.6 unloads: the library really leaves the process.
    const bool unloaded = plugin.unload();
    const bool left = unloaded && plugin.leftTheProcess();
    const QString text = !unloaded ? QStringLiteral("false (%1)").arg(plugin.errorString())
                         : left    ? QStringLiteral("true, and the library left the process")
                                   : QStringLiteral("true, but the library is still mapped");
    steps.take({QStringLiteral("unload library"), QString(), unloaded, text, false,
                QStringLiteral("unload-library")});
    outcome.completed = true;
    return outcome;
}
