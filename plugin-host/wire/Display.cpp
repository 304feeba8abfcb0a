#include "Display.h"

#include <QtCore/QByteArray>
#include <QtCore/qglobal.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
#define TARN_DISPLAY_BY_SOCKET 1
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace pluginhost {

namespace {

#if defined(TARN_DISPLAY_BY_SOCKET)
bool connects(const QByteArray& socketPath, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int offset = abstract ? 1 : 0; // an abstract name starts with a NUL
    if (socketPath.isEmpty() || socketPath.size() + offset >= int(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, socketPath.constData(), size_t(socketPath.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const auto length =
        socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset) + size_t(socketPath.size()));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

// ":N" or ":N.S": the local X server N, by its socket. A display on another
// host cannot be tried cheaply here and counts as reachable.
bool x11Reachable(const QByteArray& display)
{
    if (!display.startsWith(':'))
        return !display.isEmpty();
    QByteArray number = display.mid(1);
    const int dot = number.indexOf('.');
    if (dot >= 0)
        number.truncate(dot);
    const QByteArray socketPath = "/tmp/.X11-unix/X" + number;
    return connects(socketPath, true) || connects(socketPath, false);
}

bool waylandReachable(const QByteArray& display)
{
    if (display.isEmpty())
        return false;
    if (display.startsWith('/'))
        return connects(display, false);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && connects(runtime + '/' + display, false);
}
#endif

bool displayReachable()
{
#if defined(TARN_DISPLAY_BY_SOCKET)
    return waylandReachable(qgetenv("WAYLAND_DISPLAY")) || x11Reachable(qgetenv("DISPLAY"));
#else
    return true; // Windows and macOS always have their desktop
#endif
}

} // namespace

void chooseQtPlatform()
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !displayReachable())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace pluginhost
