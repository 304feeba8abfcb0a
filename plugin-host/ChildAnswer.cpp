/*
 * Carries a child process's progress to its parent as prefixed lines of compact JSON. In the
 * child, keepAnswersApart comes first: it moves the answers to a private descriptor, so that
 * whatever a loaded library prints goes elsewhere; then the started, step and result messages pass
 * through lineOf and sendLine. In the parent, ChildAnswerReader gathers output chunks into lines
 * and turns each message into a flag, a stepTaken call or the stored result.
 */
#include "ChildAnswer.h"

#include "PrintableText.h"
#include "ReportJson.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include <cstdio>

#if defined(Q_OS_WIN)
#include <fcntl.h>
#include <io.h>
#define TARN_DUP _dup
#define TARN_DUP2 _dup2
#define TARN_WRITE _write
#define TARN_READ _read
#define TARN_CLOSE _close
#define TARN_OPEN(path) _open(path, _O_WRONLY | _O_APPEND | _O_BINARY)
#define TARN_WRITE_SIZE(n) unsigned(n)
#else
#include <fcntl.h>
#include <unistd.h>
#define TARN_DUP ::dup
#define TARN_DUP2 ::dup2
#define TARN_WRITE ::write
#define TARN_READ ::read
#define TARN_CLOSE ::close
#define TARN_OPEN(path) ::open(path, O_WRONLY | O_APPEND)
#define TARN_WRITE_SIZE(n) size_t(n)
#endif

namespace {

// Each line the child writes for the parent starts so.
const QByteArray messagePrefix = "plugin-host-child: ";

int answers = 1; // the descriptor the answers go to

QByteArray lineOf(const QJsonObject& message)
{
    // Compact JSON holds no raw line break, since those inside strings are escaped, so one message
    // is exactly one line for feed() to split off.
    return messagePrefix + QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

void send(const QJsonObject& message)
{
    sendLine(lineOf(message));
}

} // namespace

void keepAnswersApart(const QString& output)
{
    // Text still buffered must leave before the descriptors change, or it would come out at the
    // new target.
    std::fflush(stdout);
    std::fflush(stderr);
    answers = TARN_DUP(1);
    // With no output path, stdout joins stderr. The open does not create the file, so it must
    // exist; on failure both streams stay where they were, while answers already has its own copy.
    const int target = output.isEmpty() ? 2 : TARN_OPEN(QFile::encodeName(output).constData());
    if (target < 0)
        return;
    TARN_DUP2(target, 1);
    TARN_DUP2(target, 2);
    if (target != 2)
        TARN_CLOSE(target);
}

void sendStarted()
{
    send(QJsonObject{{QStringLiteral("type"), QStringLiteral("started")}});
}

void sendStep(const Step& step)
{
    QJsonObject message = stepJson(step);
    message.insert(QStringLiteral("type"), QStringLiteral("step"));
    send(message);
    // In step with the parent, which prints what the library wrote during
    // this step before the step itself, then lets the next one begin.
    char ack = 0;
    // Blocks until a byte arrives on standard input; end of file or an error also lets the child
    // go on.
    const auto got = TARN_READ(0, &ack, 1);
    Q_UNUSED(got)
}

QByteArray resultLine(const QJsonObject& result)
{
    QJsonObject message = result;
    message.insert(QStringLiteral("type"), QStringLiteral("result"));
    return lineOf(message);
}

void sendResult(const QJsonObject& result)
{
    sendLine(resultLine(result));
}

void sendLine(const QByteArray& line)
{
    const char* data = line.constData();
    // A write may take part of the line, so the rest is retried; an error drops what is left.
    for (qint64 left = line.size(); left > 0;) {
        const auto written = TARN_WRITE(answers, data, TARN_WRITE_SIZE(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

void ChildAnswerReader::feed(const QByteArray& output)
{
    // Only what arrived is searched for line ends; what came before held none.
    const int searchFrom = pending.size();
    // With "ab" pending, "c\nde" is searched from index 2, yields the line "abc" and leaves "de"
    // for the next call.
    pending += output;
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
    if (!line.startsWith(messagePrefix)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(escapedForText(QString::fromUtf8(line))));
        return;
    }
    // Malformed JSON gives an empty object, whose empty type matches no branch, so the line is
    // ignored.
    const QJsonObject message = QJsonDocument::fromJson(line.mid(messagePrefix.size())).object();
    const QString type = message.value(QLatin1String("type")).toString();
    if (type == QLatin1String("started")) {
        platformUp = true;
    } else if (type == QLatin1String("step")) {
        stepTaken(stepFromJson(message));
    } else if (type == QLatin1String("result")) {
        gotResult = true;
        result.failure = failureFromJson(message.value(QLatin1String("failure")).toObject());
        result.completed = message.value(QLatin1String("completed")).toBool();
        const QJsonObject identity = message.value(QLatin1String("identity")).toObject();
        // A missing identity reads as an empty object and so counts as none.
        result.hasIdentity = !identity.isEmpty();
        result.identity = identityFromJson(identity);
    }
}
