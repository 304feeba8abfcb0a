#include "TarnCfgJournal.h"
#include "TarnCfgControl.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtGui/QPixmap>

#include <cstdio>
#include <memory>

namespace TarnCfgStandIn {

// Where a wrong calling convention shows: the 32-bit x86 stack pointer.
#if defined(__GNUC__) && defined(__i386__)
#define TARN_READ_STACK_POINTER(into) __asm__ volatile("movl %%esp, %0" : "=r"(into)::"memory")
#endif

namespace {

// A build may name another plugin ID: a second TarnCfg that tells itself
// apart, for a host folder whose TarnCfg is not the one beside a program.
#if !defined(TARNCFG_STANDIN_PLUGIN_ID)
#define TARNCFG_STANDIN_PLUGIN_ID "TarnCfgRem"
#endif

Identity defaultIdentity()
{
    return {QStringLiteral(TARNCFG_STANDIN_PLUGIN_ID), QStringLiteral("Tarn configuration"),
            QStringLiteral("Remote configuration of the Tarn tree (stand-in library)")};
}

QHash<QString, bool> answersFromEnvironment()
{
    QHash<QString, bool> answers;
    const QString names = QString::fromLocal8Bit(qgetenv(falseAnswersVariable));
    for (const QString& name : names.split(QLatin1Char(','))) {
        if (!name.trimmed().isEmpty())
            answers.insert(name.trimmed(), false);
    }
    return answers;
}

// A QPixmap may only exist while a QGuiApplication does, so the scripted icon
// lives on the heap and only between setIcon() and reset().
struct State {
    QList<Call> journal;
    QHash<QString, bool> answers = answersFromEnvironment();
    Identity identity = defaultIdentity();
    std::unique_ptr<QPixmap> icon;
    RemCallBack callBack = nullptr;
};

// Built on the first call with no lock (and by MSVC 2013 with no guard at
// all), like the rest of the stand-in, which locks nothing: the plugin
// forwards each request on its caller's thread, and the host drives the
// plugin from one thread, as it loads it from one.
State& state()
{
#if defined(_MSC_VER)
#pragma warning(suppress : 4640)
#endif
    static State instance;
    return instance;
}

QString describe(const QVariant& argument)
{
    if (argument.userType() == QMetaType::QString)
        return QLatin1Char('"') + argument.toString() + QLatin1Char('"');
    if (argument.userType() == QMetaType::ULongLong)
        return QStringLiteral("0x") + QString::number(argument.toULongLong(), 16);
    return argument.toString();
}

// A switch: unset, empty, 0, false, off and no leave tracing off.
bool tracing()
{
    const QByteArray value = qgetenv(traceVariable).trimmed().toLower();
    return !value.isEmpty() && value != "0" && value != "false" && value != "off" && value != "no";
}

void trace(const Call& call)
{
    QStringList arguments;
    for (const QVariant& argument : call.arguments)
        arguments << describe(argument);
    std::fprintf(stderr, "TarnCfg: %s(%s)\n", qUtf8Printable(call.function),
                 qUtf8Printable(arguments.join(QStringLiteral(", "))));
    std::fflush(stderr);
}

} // namespace

bool record(const char* function, std::initializer_list<QVariant> arguments)
{
    State& s = state();
    // Element by element: Qt 5.6 gives QList no initializer-list constructor
    // under MSVC 2013.
    QVariantList values;
    values.reserve(int(arguments.size()));
    for (const QVariant& argument : arguments)
        values.append(argument);
    const Call call{QString::fromLatin1(function), values};
    s.journal.append(call);
    if (tracing())
        trace(call);
    return s.answers.value(call.function, true);
}

const Identity& identity()
{
    return state().identity;
}

const QPixmap* scriptedIcon()
{
    return state().icon.get();
}

QList<Call> journal()
{
    return state().journal;
}

void clearJournal()
{
    state().journal.clear();
}

void setAnswer(const QString& function, bool answer)
{
    state().answers.insert(function, answer);
}

void setIdentity(const QString& pluginId, const QString& showName, const QString& description)
{
    state().identity = {pluginId, showName, description};
}

void setIcon(const QPixmap& icon)
{
    state().icon.reset(new QPixmap(icon));
}

void reset()
{
    State& s = state();
    s.journal.clear();
    s.answers = answersFromEnvironment();
    s.identity = defaultIdentity();
    s.icon.reset();
    s.callBack = nullptr;
}

void registerCallBack(RemCallBack callBack)
{
    state().callBack = callBack;
}

CallBackOutcome invokeCallBack(void* first, void* second, long third, int fourth)
{
    CallBackOutcome outcome;
    const RemCallBack callBack = state().callBack;
    if (!callBack)
        return outcome;
    outcome.called = true;
#if defined(TARN_READ_STACK_POINTER)
    // A callee of the wrong convention pops too much or too little: the
    // stack pointer differs across the call.
    quintptr before = 0;
    quintptr after = 0;
    TARN_READ_STACK_POINTER(before);
    callBack(first, second, third, fourth);
    TARN_READ_STACK_POINTER(after);
    outcome.stackMeasured = true;
    outcome.stackDrift = qint64(after) - qint64(before);
#else
    callBack(first, second, third, fourth);
#endif
    return outcome;
}

} // namespace TarnCfgStandIn
