/*
 * Runs a plugin through its whole life inside the child, either for its identity alone or through
 * every operation in a fixed order: identity, set-up, InitLibarary, the view calls,
 * UninitLibarary. Both ways open the plugin first, return its failure if that does not work, and
 * otherwise delete the instance before unloading the library. The phase is announced before each
 * call into the plugin, so the last one heard names the place of a crash. In a full run StepLog
 * turns each answer into a step, and HostContext holds the objects whose addresses the plugin is
 * given.
 */
#include "Drive.h"

#include "OpenedPlugin.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtWidgets/QWidget>

namespace pluginhost {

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

// Does nothing with its arguments: the plugin gets a real function to call, but what it passes
// here does not appear in the steps.
void KELVO_REMCALLBACK_CONVENTION hostCallBack(void*, void*, long, int) {}

QString pointerText(const char* what, const void* pointer)
{
    // The address is written in base 16 without padding: "tree" at address 255 becomes "tree
    // 0xff". Addresses differ from run to run, so this text does too.
    return QStringLiteral("%1 0x%2").arg(QLatin1String(what)).arg(quintptr(pointer), 0, 16);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Each operation announced before it is called, so that a crash in it can
// be named, and each step handed on as soon as it has been taken.
class StepLog {
public:
    StepLog(const std::function<void(const Step&)>& notify, const PhaseReport& phase)
        : onStep(notify)
        , onPhase(phase)
    {
    }

    void enter(const QString& operation) { onPhase(QStringLiteral("in %1").arg(operation)); }

    // For operations that return bool. The call is made between the announcement and the step, so
    // an operation that never returns leaves a phase but no step. A false answer is recorded like
    // a true one and does not stop the run.
    template <typename Call>
    void answer(const QString& operation, const QString& arguments, Call call)
    {
        enter(operation);
        const bool value = call();
        take({operation, arguments, value,
              value ? QStringLiteral("true") : QStringLiteral("false")});
    }

    // The step outlives the unload at the end of the run.
    template <typename Call>
    void text(const QString& operation, Call call)
    {
        enter(operation);
        // Both the value and the quoted text come from what keep() returns, not from the plugin's
        // own string: a QString made from a literal can point at data inside the library, which is
        // gone after the unload.
        const QString kept = OpenedPlugin::keep(call());
        take({operation, QString(), kept, quoted(kept)});
    }

    void take(Step step)
    {
        // Operations leave the id empty and get their own name, so GetNodes has the id "GetNodes".
        // Steps whose operation is a phrase bring one: "delete instance" has "delete-instance".
        if (step.id.isEmpty())
            step.id = step.operation;
        onStep(step);
    }

private:
    // References, not copies: both functions must outlive the log, which holds here because they
    // are parameters of the function that creates it.
    const std::function<void(const Step&)>& onStep;
    const PhaseReport& onPhase;
};

void drive(Kelvo::IpluginInterfaceAPI& api, HostContext& host, StepLog& steps)
{
    steps.text(QStringLiteral("GetPluginID"), [&] { return api.GetPluginID(); });
    steps.text(QStringLiteral("GetShowName"), [&] { return api.GetShowName(); });
    steps.text(QStringLiteral("GetShowDescription"), [&] { return api.GetShowDescription(); });
    steps.enter(QStringLiteral("GetShowIcon"));
    // Only the size is taken. The pixmap itself is a temporary that ends with this statement, so
    // it is not held when the library is unloaded.
    const QSize icon = api.GetShowIcon().size();
    steps.take({QStringLiteral("GetShowIcon"), QString(), sizeJson(icon),
                QStringLiteral("pixmap %1x%2").arg(icon.width()).arg(icon.height())});

    const long userId = 1001;
    const int language = 1033;
    steps.answer(QStringLiteral("SetUserID"), QString::number(userId),
                 [&] { return api.SetUserID(userId); });
    steps.answer(QStringLiteral("SetLanguage"), QString::number(language),
                 [&] { return api.SetLanguage(language); });
    steps.answer(QStringLiteral("SetTreePoint"), pointerText("tree", host.tree),
                 [&] { return api.SetTreePoint(host.tree); });
    steps.answer(QStringLiteral("SetParent"), pointerText("QWidget", &host.window),
                 [&] { return api.SetParent(&host.window); });
    steps.answer(QStringLiteral("SetExplainationWnd"), pointerText("QWidget", &host.explainWindow),
                 [&] { return api.SetExplainationWnd(&host.explainWindow); });
    steps.answer(QStringLiteral("SetPlayProperty"), QStringLiteral("tagRemPlayConfigIn"),
                 [&] { return api.SetPlayProperty(host.playConfig); });
    const int paramKind = 1;
    // The size of the array itself, 16 bytes, since pluginParam is an array member and not a
    // pointer. It follows the array if that is resized.
    const unsigned int paramSize = sizeof host.pluginParam;
    steps.answer(QStringLiteral("SetPluginParam"),
                 QStringLiteral("%1, %2, %3")
                     .arg(paramKind)
                     .arg(pointerText("param", host.pluginParam))
                     .arg(paramSize),
                 [&] { return api.SetPluginParam(paramKind, host.pluginParam, paramSize); });
    // The cast to a plain pointer serves only the printed text; the plugin is given the function
    // with its proper type.
    steps.answer(QStringLiteral("RemSetTarnCallBack"),
                 QStringLiteral("%1, %2").arg(
                     pointerText("callback", reinterpret_cast<const void*>(&hostCallBack)),
                     pointerText("context", &host.callBackContext)),
                 [&] { return api.RemSetTarnCallBack(&hostCallBack, &host.callBackContext); });

    // Comes after all the set-up calls, so the plugin has its windows, parameters and callback
    // when it initialises. The calls below are made whatever this one answers.
    steps.answer(QStringLiteral("InitLibarary"), QString(), [&] { return api.InitLibarary(); });
    steps.answer(QStringLiteral("BeShow"), QString(), [&] { return api.BeShow(); });
    // Written out instead of using answer(), because the result has two parts. The call must
    // finish before the map is counted: true with two entries gives "true, 2 node(s)", and the
    // same pair goes into the JSON value.
    steps.enter(QStringLiteral("GetNodes"));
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
                 [&] { return api.LocateToNode(node, 0); });
    steps.answer(QStringLiteral("ShowOnlyOneNode"), quoted(node) + QStringLiteral(", 0"),
                 [&] { return api.ShowOnlyOneNode(node, 0); });
    steps.answer(QStringLiteral("ShowView"), QString(), [&] { return api.ShowView(); });
    steps.answer(QStringLiteral("CanClose"), QString(), [&] { return api.CanClose(); });
    steps.answer(QStringLiteral("CloseStream"), QString(), [&] { return api.CloseStream(); });
    steps.answer(QStringLiteral("HideView"), QString(), [&] { return api.HideView(); });
    steps.enter(QStringLiteral("UninitLibarary"));
    api.UninitLibarary();
    // There is no return value to record, so the JSON value is null and the step says only that
    // the call came back.
    steps.take(
        {QStringLiteral("UninitLibarary"), QString(), QJsonValue(), QStringLiteral("(no result)")});
}

} // namespace

ChildOutcome takeIdentity(const QString& file, const PhaseReport& phase)
{
    ChildOutcome outcome;
    OpenedPlugin plugin(file);
    outcome.failure = plugin.open(phase);
    if (outcome.failure.failed())
        return outcome;
    // One phase covers all four calls, so a crash in one of them is reported with the whole list.
    phase(QStringLiteral("while it answered who it is (GetPluginID, GetShowName, "
                         "GetShowDescription, GetShowIcon)"));
    Kelvo::IpluginInterfaceAPI* api = plugin.api();
    // The braces guarantee evaluation from left to right, so the plugin is asked in the order the
    // phase names. Everything is copied out before the instance is deleted.
    outcome.identity = {OpenedPlugin::keep(api->GetPluginID()),
                        OpenedPlugin::keep(api->GetShowName()),
                        OpenedPlugin::keep(api->GetShowDescription()), api->GetShowIcon().size()};
    outcome.hasIdentity = true;
    phase(QStringLiteral("while its instance was deleted"));
    plugin.deleteInstance();
    phase(QStringLiteral("while the library was unloaded"));
    plugin.unload();
    return outcome;
}

ChildOutcome driveEveryOperation(const QString& file,
                                 const std::function<void(const Step&)>& onStep,
                                 const PhaseReport& phase)
{
    ChildOutcome outcome;
    OpenedPlugin plugin(file);
    outcome.failure = plugin.open(phase);
    if (outcome.failure.failed())
        return outcome;

    StepLog steps(onStep, phase);
    // Declared after the plugin and so destroyed before it. The explicit deleteInstance() and
    // unload() below therefore matter: the instance may hold pointers to these windows until it is
    // deleted.
    HostContext host;
    drive(*plugin.api(), host, steps);

    phase(QStringLiteral("while its instance was deleted"));
    plugin.deleteInstance();
    steps.take({QStringLiteral("delete instance"), QString(), QJsonValue(), QStringLiteral("done"),
                false, QStringLiteral("delete-instance")});
    // As the host's Qt 5.6 unloads: the library really leaves the process.
    phase(QStringLiteral("while the library was unloaded"));
    const bool unloaded = plugin.unload();
    // The mapping is looked at only after a successful unload. A refusal gives "false" with the
    // loader's error; success gives one of two texts, depending on whether the library is still
    // mapped.
    const bool left = unloaded && plugin.leftTheProcess();
    const QString text = !unloaded ? QStringLiteral("false (%1)").arg(plugin.errorString())
                         : left    ? QStringLiteral("true, and the library left the process")
                                   : QStringLiteral("true, but the library is still mapped");
    steps.take({QStringLiteral("unload library"), QString(), unloaded, text, false,
                QStringLiteral("unload-library")});
    // Means that every step was taken, not that the answers were good: it is set even where an
    // operation or the unload returned false.
    outcome.completed = true;
    return outcome;
}

} // namespace pluginhost
