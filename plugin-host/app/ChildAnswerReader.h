#ifndef CHILDANSWERREADER_H
#define CHILDANSWERREADER_H

// The parent's side of the wire: fed what the child wrote, as it arrives,
// a line at a time.

#include "ChildProtocol.h"

#include <QtCore/QByteArray>

#include <functional>

namespace pluginhost {

class ChildAnswerReader {
public:
    ChildAnswerReader(std::function<void()> onStarted, std::function<void(const Step&)> onStep)
        : startedUp(std::move(onStarted))
        , stepTaken(std::move(onStep))
    {
    }

    void feed(const QByteArray& output);
    // Whether the first line was plugin-host's own child's hello, of this
    // build; until a first line, neither this nor foreign().
    bool ownChild() const { return helloSeen && build == childBuild(); }
    // Whether what answers is some other program, or another build's
    // child: nothing it says is believed.
    bool foreign() const { return firstLineSeen && !ownChild(); }
    bool saidAnything() const { return firstLineSeen; }
    // Where foreign(): the build its hello named (empty where it said no
    // hello), or else its first line.
    const QString& helloBuild() const { return build; }
    const QString& firstLine() const { return first; }
    bool started() const { return platformUp; }
    // What the child said it was about to do last: where it was when it ended.
    const QString& lastPhase() const { return phase; }
    int answerDescriptor() const { return descriptor; }
    bool answered() const { return gotResult; }
    // Valid once answered().
    const ChildOutcome& outcome() const { return result; }

private:
    void take(const QByteArray& line);

    std::function<void()> startedUp;
    std::function<void(const Step&)> stepTaken;
    QByteArray pending;
    bool firstLineSeen = false;
    bool helloSeen = false;
    QString build;
    QString first;
    bool platformUp = false;
    QString phase;
    int descriptor = -1;
    bool gotResult = false;
    ChildOutcome result;
};

} // namespace pluginhost

#endif // CHILDANSWERREADER_H
