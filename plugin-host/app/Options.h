#ifndef OPTIONS_H
#define OPTIONS_H

// plugin-host's command line, read into what the commands need, or into
// the usage error that stops it. Read before any application object is
// made, so that --help and a usage error need neither a display nor Qt's
// platform plugin.

#include "ChildProcess.h"
#include "HostProfile.h"
#include "Inspect.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

struct Options {
    QString command; // inspect or run
    QStringList files;
    bool json = false;
    bool forHost = false;
    HostSetup host; // made once, from --host-qt and --host-dir
    LoadSettings settings;
    InspectOptions inspect;
    int jobs = 1;
};

struct ParsedOptions {
    enum What { Command, Help, Version, UsageError };
    What what = Command;
    Options options;    // where Command; where UsageError, only its json
    QString usageError; // where UsageError: what was wrong, in one line
    QStringList notes;  // said on stderr before the command runs
};

// `arguments` as the program was given them, its own name first.
ParsedOptions parseOptions(const QStringList& arguments);

QString helpText();

// A usage error as stderr says it: the one line, and where the usage is.
QString usageLine(const QString& message);

} // namespace pluginhost

#endif // OPTIONS_H
