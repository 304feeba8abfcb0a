#include "FuzzBodies.h"
#include "FuzzCheck.h"

#include "ChildProtocol.h"

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "childline";

// The line the child would write for what the parent read.
QByteArray written(const ChildMessage& message)
{
    switch (message.kind) {
    case ChildMessage::Hello:
        // The child's writer names its own build alone.
        return message.build == childBuild() ? helloLine() : QByteArray();
    case ChildMessage::Started:
        return startedLine(message.answerDescriptor);
    case ChildMessage::Phase:
        return phaseLine(message.phase);
    case ChildMessage::StepTaken:
        return stepLine(message.step);
    case ChildMessage::Result:
        return resultLine(message.outcome);
    case ChildMessage::NotTheChilds:
    case ChildMessage::Unknown:
        break;
    }
    return QByteArray();
}

} // namespace

// The parent's reading of each line its child, or a plugin forging the
// child's prefix, writes: whatever it makes of a line, the child's own
// writer says it again in a line the parent reads the same.
int childLine(const uchar* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    int lines = 0;
    for (const QByteArray& line : input.split('\n')) {
        if (++lines > 64)
            break;
        const ChildMessage message = readChildLine(line);
        const QByteArray again = written(message);
        if (again.isEmpty())
            continue;
        require(again.endsWith('\n') && again.indexOf('\n') == again.size() - 1, target,
                "the child's writer makes one line");
        const ChildMessage reread = readChildLine(again.left(again.size() - 1));
        require(reread.kind == message.kind, target, "a line written is read as its kind");
        require(written(reread) == again, target, "a line written reads back as it was");
    }
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
