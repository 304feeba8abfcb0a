/*
 * Turns problems and Qt versions into text and back, and gives the words for builds and the
 * interface. problemName() and problemFromName() share one table, in which a problem's value is
 * its index; a version is one int with a byte for each part.
 */
#include "Verdict.h"

#include "IpluginInterfaceAPI.h"

#include <QtCore/QStringList>

#include <cstddef>
#include <type_traits>

namespace pluginhost {

namespace {

// Problems.def also makes the enum in Verdict.h, so names and values stay in step whatever the
// order there.
constexpr const char* problemNames[] = {
#define PROBLEM(problem, name) name,
#include "Problems.def"
#undef PROBLEM
};

} // namespace

QString problemName(Problem problem)
{
    const auto at = std::size_t(problem);
    return at < std::extent<decltype(problemNames)>::value ? QString::fromLatin1(problemNames[at])
                                                           : QString();
}

Problem problemFromName(const QString& name)
{
    for (std::size_t at = 0; at < std::extent<decltype(problemNames)>::value; ++at) {
        if (name == QLatin1String(problemNames[at]))
            return Problem(at);
    }
    // An unknown name still reads as a failure, not as Problem::None.
    return Problem::LoadFailed;
}

QString qtVersionText(int version, bool withPatch)
{
    const QString minor =
        QStringLiteral("%1.%2").arg((version >> 16) & 0xff).arg((version >> 8) & 0xff);
    return withPatch ? QStringLiteral("%1.%2").arg(minor).arg(version & 0xff) : minor;
}

bool parseQtVersion(const QString& text, int* version)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int value = 0;
    // A missing third part counts as 0, so "5.6" gives 0x050600, as "5.6.0" does; the limit of 255
    // keeps each part within its byte.
    for (int i = 0; i < 3; ++i) {
        bool ok = true;
        const int part = i < parts.size() ? parts.at(i).toInt(&ok) : 0;
        if (!ok || part < 0 || part > 255)
            return false;
        value = (value << 8) | part;
    }
    *version = value;
    return true;
}

QString buildName(bool debug)
{
    return debug ? QStringLiteral("debug") : QStringLiteral("release");
}

QString expectedInterface()
{
    return QString::fromLatin1(qobject_interface_iid<Kelvo::IpluginInterfaceAPI*>());
}

} // namespace pluginhost
