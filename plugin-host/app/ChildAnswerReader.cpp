/*
 * Cuts the child's output into lines and keeps what they tell as state for the parent to query,
 * calling back when the child has started and at each step. The first line decides whether any of
 * it is believed.
 */
#include "ChildAnswerReader.h"

#include "PrintableText.h"

#include <cstdio>

namespace pluginhost {

void ChildAnswerReader::feed(const QByteArray& output)
{
    // Only what arrived is searched for line ends; what came before held none.
    const int searchFrom = pending.size();
    pending += output;
    // With "ab" pending and "c\nd" arriving, the search starts at 2 and finds the line end at 3;
    // "abc" is taken and "d" waits for the next call.
    int start = 0;
    for (int end = pending.indexOf('\n', searchFrom); end >= 0;
         end = pending.indexOf('\n', end + 1)) {
        take(pending.mid(start, end - start));
        start = end + 1;
    }
    pending.remove(0, start);
}

void ChildAnswerReader::take(const QByteArray& line)
{
    const ChildMessage message = readChildLine(line);
    if (!firstLineSeen) {
        firstLineSeen = true;
        helloSeen = message.kind == ChildMessage::Hello;
        build = message.build;
        first = QString::fromUtf8(line.left(200)).trimmed();
    }
    // After a foreign first line, later lines are dropped here too, so no callback runs.
    if (!ownChild())
        return;
    switch (message.kind) {
    case ChildMessage::NotTheChilds:
        std::fprintf(stderr, "%s\n", qUtf8Printable(escapedForText(QString::fromUtf8(line))));
        break;
    case ChildMessage::Hello:
        break;
    case ChildMessage::Started:
        platformUp = true;
        descriptor = message.answerDescriptor;
        startedUp();
        break;
    case ChildMessage::Phase:
        phase = message.phase;
        break;
    case ChildMessage::StepTaken:
        stepTaken(message.step);
        break;
    case ChildMessage::Result:
        gotResult = true;
        result = message.outcome;
        break;
    case ChildMessage::Unknown:
        break;
    }
}

} // namespace pluginhost
