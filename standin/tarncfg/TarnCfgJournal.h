#ifndef TARNCFGJOURNAL_H
#define TARNCFGJOURNAL_H

// Internal to the stand-in: what the exported functions use to record a call
// and to find their scripted answer.

#include "RemCallBack.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <initializer_list>

QT_FORWARD_DECLARE_CLASS(QPixmap)

namespace TarnCfgStandIn {

struct Identity {
    QString pluginId;
    QString showName;
    QString description;
};

// Appends the call to the journal, traces it when asked to, and returns the
// answer scripted for the function.
bool record(const char* function, std::initializer_list<QVariant> arguments);

const Identity& identity();
// Kept for invokeCallBack(), as the library keeps its host's callback.
void registerCallBack(RemCallBack callBack);
const QPixmap* scriptedIcon();

} // namespace TarnCfgStandIn

#endif // TARNCFGJOURNAL_H
