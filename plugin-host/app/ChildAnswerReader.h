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
    bool platformUp = false;
    QString phase;
    int descriptor = -1;
    bool gotResult = false;
    ChildOutcome result;
};

} // namespace pluginhost

#endif // CHILDANSWERREADER_H
