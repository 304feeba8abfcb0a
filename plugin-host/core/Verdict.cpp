#include "Verdict.h"

#include "IpluginInterfaceAPI.h"

#include <QtCore/QStringList>

QString problemName(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return QStringLiteral("none");
    case Problem::Missing:
        return QStringLiteral("missing");
    case Problem::Directory:
        return QStringLiteral("directory");
    case Problem::Unreadable:
        return QStringLiteral("unreadable");
    case Problem::NotSharedLibrary:
        return QStringLiteral("not-a-shared-library");
    case Problem::Damaged:
        return QStringLiteral("damaged");
    case Problem::NotQtPlugin:
        return QStringLiteral("not-a-qt-plugin");
    case Problem::IncompatibleQt:
        return QStringLiteral("incompatible-qt");
    case Problem::MissingDependency:
        return QStringLiteral("missing-dependency");
    case Problem::MissingSymbol:
        return QStringLiteral("missing-symbol");
    case Problem::Crashed:
        return QStringLiteral("crashed");
    case Problem::Hung:
        return QStringLiteral("hung");
    case Problem::WrongArchitecture:
        return QStringLiteral("wrong-architecture");
    case Problem::LoadFailed:
        return QStringLiteral("load-failed");
    case Problem::NoInstance:
        return QStringLiteral("no-instance");
    case Problem::NoPlugins:
        return QStringLiteral("no-plugins");
    case Problem::WrongInterface:
        return QStringLiteral("wrong-interface");
    case Problem::PlatformFailed:
        return QStringLiteral("platform-failed");
    case Problem::ResourceLimit:
        return QStringLiteral("resource-limit");
    case Problem::AnswerLost:
        return QStringLiteral("answer-lost");
    case Problem::NotTheHostsBuild:
        return QStringLiteral("not-the-hosts-build");
    }
    return QString();
}

Problem problemFromName(const QString& name)
{
    for (int i = int(Problem::None); i <= int(Problem::NoPlugins); ++i) {
        if (problemName(Problem(i)) == name)
            return Problem(i);
    }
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
