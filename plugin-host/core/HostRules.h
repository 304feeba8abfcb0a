#ifndef HOSTRULES_H
#define HOSTRULES_H

// The Kelvo host's own rules, which the Qt that plugin-host runs on does not
// check: the host is a 32-bit x86 Windows program with Qt 5.6 in a release
// build, and it ships Qt Core, TarnCfg, the system's DLLs and its kit's
// compiler runtime for its plugins, nothing else, and loads them from its
// plugins folder. Read from the file's own bytes, and where it lies, so a
// Windows DLL can be judged on any machine.

#include "HostProfile.h"
#include "Verdict.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pluginhost {

// The rules, each with its stable id.
enum class HostRuleKind {
#define HOST_RULE(rule, id) rule,
#include "HostRuleIds.def"
#undef HOST_RULE
};

QString hostRuleId(HostRuleKind rule);

struct HostCheck {
    HostProfile profile;
    QList<HostRule> rules;
    // The verdict's: a file that does not load is ready for no host,
    // whatever its rules say.
    bool loadable = true;
    bool ready() const;
    // The rules that failed for a cause of their own.
    QStringList failedRules() const;
    // The rules that passed with a warning.
    QStringList warnedRules() const;
    // The rules whose failure is said with rule `id`'s.
    QStringList foldedInto(const QString& id) const;
};

struct BinaryFile;

HostCheck checkForHost(const QString& file, const HostProfile& profile);
// The same for a file already read from `path`.
HostCheck checkForHost(const QString& path, const BinaryFile& file, const HostProfile& profile);
// The same for a file's contents; `path` is where it lies.
HostCheck checkForHost(const QByteArray& contents, const QString& path, const HostProfile& profile);

} // namespace pluginhost

#endif // HOSTRULES_H
