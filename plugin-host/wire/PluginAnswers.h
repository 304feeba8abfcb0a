#ifndef PLUGINANSWERS_H
#define PLUGINANSWERS_H

// What a loaded plugin tells plugin-host: who it is, and each operation's
// answer in a run. The child process finds these out; the commands report
// them.

#include <QtCore/QJsonValue>
#include <QtCore/QSize>
#include <QtCore/QString>

namespace pluginhost {

struct Identity {
    QString pluginId;
    QString showName;
    QString description;
    QSize iconSize;
};

// One operation of a run and its answer.
struct Step {
    QString operation;
    QString arguments;
    QJsonValue answer; // bool, text, object, or null for an operation without result
    QString answerText;
    bool interfaceCall = true; // false for the host's own delete and unload
    // Stable, for scripts: the operation's name, or delete-instance and
    // unload-library for the host's own steps. The text beside it may change.
    QString id{};
};

} // namespace pluginhost

#endif // PLUGINANSWERS_H
