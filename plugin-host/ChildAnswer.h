#ifndef CHILDANSWER_H
#define CHILDANSWER_H

// What the child tells its parent, a line at a time on its output: that its
// platform is up, each step of a run as it is taken, then the result. The
// plugin writes elsewhere (keepAnswersApart); a line without the prefix,
// which nothing should write, is passed on to stderr rather than lost.

#include "ChildProcess.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>

// The child's side. Before anything of the plugin runs: the answers keep
// the descriptor the parent reads to themselves, and the plugin's stdout
// and stderr go to the file `output` (to stderr where none is given). Then
// that the Qt platform is up; each step waits for the parent's byte on stdin.
void keepAnswersApart(const QString& output);
void sendStarted();
void sendStep(const Step& step);
void sendResult(const QJsonObject& result);
// A result made ahead, for a moment when nothing more may be allocated;
// sending it only writes.
QByteArray resultLine(const QJsonObject& result);
void sendLine(const QByteArray& line);

// The parent's side: fed what the child wrote, as it arrives.
class ChildAnswerReader {
public:
    explicit ChildAnswerReader(std::function<void(const Step&)> onStep)
        : stepTaken(std::move(onStep))
    {
    }

    void feed(const QByteArray& output);
    bool started() const { return platformUp; }
    bool answered() const { return gotResult; }
    // Valid once answered().
    const ChildOutcome& outcome() const { return result; }

private:
    void take(const QByteArray& line);

    std::function<void(const Step&)> stepTaken;
    QByteArray pending;
    bool platformUp = false;
    bool gotResult = false;
    ChildOutcome result;
};

#endif // CHILDANSWER_H
