/*
 * Gives problems fixed text names, which the JSON form uses as ids, and turns a name back into a
 * problem. The switch in problemName is the single list of names: problemFromName searches through
 * it and keeps no table of its own.
 */
#include "Verdict.h"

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
    }
    // Reached only by a value that none of the cases handles. As the switch has no default label,
    // compilers that warn about unhandled enumerators can point out a new one.
    return QString();
}

Problem problemFromName(const QString& name)
{
    for (int i = int(Problem::None); i <= int(Problem::NoPlugins); ++i) {
        // The match is exact, case included: "missing" gives Missing, "Missing" does not.
        if (problemName(Problem(i)) == name)
            return Problem(i);
    }
    // An unmatched name still counts as a failure, so unreadable text is not taken for None.
    return Problem::LoadFailed;
}
