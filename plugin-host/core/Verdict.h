#ifndef VERDICT_H
#define VERDICT_H

// The words plugin-host judges a plugin in: what stops a host from loading
// it (a problem, with its reason), each of the Kelvo host's rules, and the
// versions and builds they name. The readers, the rules, the child process
// and the output all speak them.

#include <QtCore/QString>

#include <utility>

namespace pluginhost {

enum class Problem {
#define PROBLEM(problem, name) problem,
#include "Problems.def"
#undef PROBLEM
};

// Stable names for scripts (the JSON output).
QString problemName(Problem problem);
Problem problemFromName(const QString& name);

// A problem the loader does not refuse the file for: it loads, and what
// the host meets comes later.
inline bool loadsDespite(Problem problem)
{
    return problem == Problem::MissingAtFirstCall;
}

struct Failure {
    Failure() = default;
    Failure(Problem what, QString why, QString qtSays = QString(), QString output = QString())
        : problem(what)
        , reason(std::move(why))
        , qtError(std::move(qtSays))
        , pluginOutput(std::move(output))
    {
    }

    Problem problem = Problem::None;
    QString reason;  // plain words, without the file name
    QString qtError; // Qt's own text, where Qt gave one
    // The last of what the plugin's code wrote, where its child ended
    // badly: often the plugin's own words for why.
    QString pluginOutput;
    // Where in the file the damage lies, for a damaged file; -1 elsewhere.
    qint64 offset = -1;

    bool failed() const { return problem != Problem::None; }
};

struct HostRule {
    QString id; // stable, for scripts: hostRuleId() of its HostRuleKind (HostRules.h)
    bool passed = false;
    QString reason; // in the file's own terms
    // Failed only because the rule named here failed (no Windows DLL, no
    // file to read): said with it, not as a cause of its own.
    QString foldedInto{};
    // Passed with a risk the plugin can live with, which the reason says.
    bool warning = false;
};

// The words for what a plugin was built with and for whom.
QString qtVersionText(int version, bool withPatch = true); // "5.6.2", or "5.6"
// "5.6" or "5.6.3"; false for anything else.
bool parseQtVersion(const QString& text, int* version);
QString buildName(bool debug); // "debug" or "release"
// The identifier a Kelvo host casts by.
QString expectedInterface();

} // namespace pluginhost

#endif // VERDICT_H
