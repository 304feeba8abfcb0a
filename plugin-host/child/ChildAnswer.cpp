#include "ChildAnswer.h"

#include <QtCore/QFile>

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

int answers = 1; // the descriptor the answers go to

} // namespace

void keepAnswersApart(const QString& output)
{
    std::fflush(stdout);
    std::fflush(stderr);
    answers = TARN_DUP(1);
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
    sendLine(startedLine());
}

void sendStep(const Step& step)
{
    sendLine(stepLine(step));
    // In step with the parent, which prints what the library wrote during
    // this step before the step itself, then lets the next one begin.
    char ack = 0;
    const auto got = TARN_READ(0, &ack, 1);
    Q_UNUSED(got)
}

void sendResult(const ChildOutcome& outcome)
{
    sendLine(resultLine(outcome));
}

void sendLine(const QByteArray& line)
{
    const char* data = line.constData();
    for (qint64 left = line.size(); left > 0;) {
        const auto written = TARN_WRITE(answers, data, TARN_WRITE_SIZE(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}
