#include "ChildAnswer.h"

#include <QtCore/QFile>

#include <cstdio>
#include <cstdlib>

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
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#define TARN_DUP ::dup
#define TARN_DUP2 ::dup2
#define TARN_WRITE ::write
#define TARN_READ ::read
#define TARN_CLOSE ::close
#define TARN_OPEN(path) ::open(path, O_WRONLY | O_APPEND)
#define TARN_WRITE_SIZE(n) size_t(n)
#endif

namespace pluginhost {

namespace {

int answers = 1; // the descriptor the answers go to

#if defined(Q_OS_UNIX)
// What the descriptor was when it was made: a plugin may close it and open
// a file of its own, which then lands on its number.
struct stat answerChannel = {};

// The highest number the process may have, after the limit is raised as
// far as the system lets it (up to 65536): above what a plugin that closes
// every descriptor up to the usual limit of 1024 reaches.
int highestDescriptor()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 0;
    const rlim_t wanted = files.rlim_max < 65536 ? files.rlim_max : rlim_t(65536);
    if (files.rlim_cur < wanted) {
        rlimit raised = files;
        raised.rlim_cur = wanted;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    return files.rlim_cur == RLIM_INFINITY || files.rlim_cur > 65536 ? 65535
                                                                     : int(files.rlim_cur) - 1;
}

int answerDescriptorFrom(int stdoutCopy)
{
    const int high = ::fcntl(stdoutCopy, F_DUPFD_CLOEXEC, highestDescriptor());
    if (high < 0)
        return stdoutCopy;
    ::close(stdoutCopy);
    return high;
}

bool answerChannelIntact()
{
    struct stat now = {};
    return ::fstat(answers, &now) == 0 && now.st_dev == answerChannel.st_dev &&
           now.st_ino == answerChannel.st_ino;
}
#else
int answerDescriptorFrom(int stdoutCopy)
{
    return stdoutCopy;
}

bool answerChannelIntact()
{
    return true;
}
#endif

void writeAll(int descriptor, const QByteArray& line)
{
    const char* data = line.constData();
    for (qint64 left = line.size(); left > 0;) {
        const auto written = TARN_WRITE(descriptor, data, TARN_WRITE_SIZE(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

} // namespace

void keepAnswersApart(const QString& output)
{
    std::fflush(stdout);
    std::fflush(stderr);
    answers = answerDescriptorFrom(TARN_DUP(1));
#if defined(Q_OS_UNIX)
    ::fstat(answers, &answerChannel);
#endif
    const int target = output.isEmpty() ? 2 : TARN_OPEN(QFile::encodeName(output).constData());
    if (target < 0)
        return;
    TARN_DUP2(target, 1);
    TARN_DUP2(target, 2);
    if (target != 2)
        TARN_CLOSE(target);
}

namespace {

// The parent's byte on stdin that lets the child go on.
void waitForTheParent()
{
    char go = 0;
    const auto got = TARN_READ(0, &go, 1);
    Q_UNUSED(got)
}

} // namespace

void sendHello()
{
    writeAll(1, helloLine());
}

void sendStarted(bool waitToBeHeld)
{
    sendLine(startedLine(answers));
    if (waitToBeHeld)
        waitForTheParent();
}

void sendPhase(const QString& phase)
{
    sendLine(phaseLine(phase));
}

void sendStep(const Step& step)
{
    sendLine(stepLine(step));
    // In step with the parent, which prints what the library wrote during
    // this step before the step itself, then lets the next one begin.
    waitForTheParent();
}

void sendResult(const ChildOutcome& outcome)
{
    sendLine(resultLine(outcome));
}

void sendLine(const QByteArray& line)
{
    if (!answerChannelIntact())
        std::_Exit(answerLostExitStatus);
    writeAll(answers, line);
}

} // namespace pluginhost
