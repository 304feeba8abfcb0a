#include "FuzzBodies.h"
#include "FuzzCheck.h"

#include "ChildProtocol.h"
#include "Options.h"

#include <vector>

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "cmdline";

// A command is one plugin-host can run, on files it can name, with limits
// it can keep; anything else is a usage error that says what is wrong.
void checkParsed(const ParsedOptions& parsed)
{
    if (parsed.what == ParsedOptions::UsageError) {
        require(!parsed.usageError.isEmpty(), target, "a usage error says what is wrong");
        return;
    }
    if (parsed.what != ParsedOptions::Command)
        return;
    const Options& options = parsed.options;
    const bool run = options.command == QLatin1String("run");
    require(run || options.command == QLatin1String("inspect"), target,
            "a command is inspect or run");
    require(!options.files.isEmpty() && !options.files.contains(QString()) &&
                (!run || options.files.size() == 1),
            target, "a command has its files, each named");
    require(options.jobs >= 1 && options.settings.timeoutSeconds >= 1 &&
                options.settings.limits.memoryMegabytes >= leastChildMemoryMegabytes &&
                options.settings.limits.cpuSeconds >= 1,
            target, "the limits are ones the child can keep");
    require(!(run && options.inspect.noLoad), target, "run never judges the bytes alone");
}

// The hidden command line a child is started with, as its argv.
void checkChildRequest(const QList<QByteArray>& arguments)
{
    QStringList given;
    for (const QByteArray& argument : arguments)
        given << QString::fromLocal8Bit(argument);
    ChildRequest request;
    if (!readChildRequest(given, &request))
        return;
    require(request.limits.memoryMegabytes >= 1 && request.limits.cpuSeconds >= 1, target,
            "a child's limits are ones it can keep");
    require(request.preload.size() == qMax(0, given.size() - 8), target,
            "every argument after the limits is a DLL to load first");
}

} // namespace

// plugin-host's command line, each argument a NUL-separated piece of the
// input, and the child's hidden one.
int commandLine(const uchar* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    QList<QByteArray> pieces = input.split('\0');
    while (pieces.size() > 32)
        pieces.removeLast();
    QStringList arguments{QStringLiteral("plugin-host")};
    for (const QByteArray& piece : pieces)
        arguments << QString::fromUtf8(piece);
    checkParsed(parseOptions(arguments));
    pieces.prepend(QByteArrayLiteral("plugin-host-child"));
    checkChildRequest(pieces);
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
