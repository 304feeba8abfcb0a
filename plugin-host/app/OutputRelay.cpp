/*
 * Drains the plugin's output in reads of up to 64 KiB until one comes back empty, echoing it
 * escaped while the budget lasts.
 */
#include "OutputRelay.h"

#include "PrintableText.h"

#include <QtCore/QStringList>

#include <cstdio>

namespace pluginhost {

namespace {

void write(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) // Windows' line ends
            line.chop(1);
        line = escapedForText(line);
    }
    std::fputs(qUtf8Printable(lines.join(QLatin1Char('\n'))), stderr);
    std::fflush(stderr);
}

} // namespace

void OutputRelay::passOn()
{
    for (;;) {
        const QByteArray written = output.read(qint64(64) * 1024);
        if (written.isEmpty())
            return;
        keepLast(written);
        if (passedOn < maxPassedOn)
            write(written.left(int(maxPassedOn - passedOn)));
        else if (!silenced)
            write("\n(plugin-host passes on no more of the plugin's output)\n");
        // Uses the total before this read is added: the read that crosses the limit is cut, and
        // the next one prints the notice, once.
        silenced = passedOn >= maxPassedOn;
        passedOn += written.size();
    }
}

} // namespace pluginhost
