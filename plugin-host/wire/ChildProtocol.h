#ifndef CHILDPROTOCOL_H
#define CHILDPROTOCOL_H

// The wire between plugin-host and the child process that loads a plugin:
// the hidden command line that starts the child, and the lines the child
// answers on, a line at a time: that its platform is up, each step of a
// run as it is taken, then the result. Both sides speak it from here.

#include "PluginAnswers.h"
#include "Verdict.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSize>
#include <QtCore/QStringList>

namespace pluginhost {

// What a child found out: the verdict, and what the plugin answered.
struct ChildOutcome {
    Failure failure;
    bool hasIdentity = false;
    Identity identity;
    bool completed = false;
};

// The hidden mode: "plugin-host-child --child BUILD inspect|run FILE [OUTPUT
// [MEMORY_MB CPU_SECONDS [DLL...]]]"; what the plugin writes goes to the file
// OUTPUT, where given. BUILD is the parent's childBuild(): a child of
// another build loads nothing.
constexpr const char* childOption = "--child";
// The child's program, beside plugin-host's.
constexpr const char* childProgramName = "plugin-host-child";

// What the child may use: address space and CPU time. The Kelvo host is a
// 32-bit process with 2 GB of address space for its own use: a plugin may
// have no more here than it could ever have there.
struct ChildLimits {
    int memoryMegabytes = 2048;
    int cpuSeconds = 60;
};

// The words for a limit met, the same wherever it is noticed.
QString memoryLimitReason(const ChildLimits& limits);
QString cpuLimitReason(const ChildLimits& limits);

// Below this, Qt and the libraries already mapped leave the plugin no room
// to load in: 80 MB was the least that loaded the plugin with Qt 5.15 on
// x86-64 Linux, and this leaves room for other builds.
constexpr int leastChildMemoryMegabytes = 128;

// What plugin-host and its child prove to each other before a plugin is
// loaded: the same version, wire and Qt, so an installation that mixes
// builds is named as such and never blamed on the plugin.
QString childBuild();
// The child's exit status where its parent is of another build.
constexpr int otherBuildExitStatus = 87;

struct ChildRequest {
    QString parentBuild;
    QString command; // inspect or run
    QString file;
    QString output;
    ChildLimits limits;
    bool limitsGiven = false; // by the parent; by hand they may be left out
    // The host folder's DLLs the plugin needs, loaded by their full paths
    // before it, in this order (after the limits).
    QStringList preload;
};

// The arguments that start a child for `request`, after the program's name.
QStringList childArguments(const ChildRequest& request);
// Whether this process was started as a child, and for what: `arguments`
// as the program was given them, its name first.
bool readChildRequest(const QStringList& arguments, ChildRequest* request);

// The child's lines. Hello is its first, before anything else it does,
// naming its build; started names the descriptor the answers go out on;
// a phase says what the child is about to do, so that a crash can be
// placed.
QByteArray helloLine();
QByteArray startedLine(int answerDescriptor);
QByteArray phaseLine(const QString& phase);
QByteArray stepLine(const Step& step);
QByteArray resultLine(const ChildOutcome& outcome);

// On Windows the child given its limits waits, once started, for the
// parent's byte on stdin before it loads anything: the parent holds it in a
// job object first, which enforces them. Elsewhere it limits itself, and
// its first read is a step's.
#if defined(Q_OS_WIN)
constexpr bool childWaitsToBeHeld = true;
#else
constexpr bool childWaitsToBeHeld = false;
#endif

// The child's exit status where the plugin took its answer descriptor
// away: closed it, or put a file of its own under its number.
constexpr int answerLostExitStatus = 86;

// A line as the parent reads it. One without the prefix is not the
// child's own: nothing should write one, and it is passed on, not lost;
// one with the prefix and a type the child never sends is dropped.
struct ChildMessage {
    enum Kind { NotTheChilds, Hello, Started, Phase, StepTaken, Result, Unknown };
    Kind kind = NotTheChilds;
    QString build;             // where Hello
    int answerDescriptor = -1; // where Started
    QString phase;             // where Phase
    Step step;
    ChildOutcome outcome;
};
ChildMessage readChildLine(const QByteArray& line);

// The JSON forms of what a plugin answers, which the --json documents
// share with the wire.
QJsonObject sizeJson(const QSize& size);
QJsonObject stepJson(const Step& step);
Step stepFromJson(const QJsonObject& json);
QJsonObject identityJson(const Identity& identity);
Identity identityFromJson(const QJsonObject& json);

} // namespace pluginhost

#endif // CHILDPROTOCOL_H
