#ifndef TARNCFGCONTROL_H
#define TARNCFGCONTROL_H

// Control of the stand-in TarnCfg: a journal of every call it received and
// scripted answers, so that tests can see exactly what reached the library.
// The closed library has nothing of this.

#include "TarnCfg.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace TarnCfgStandIn {

// One received call. Integers keep the width of the parameter they came in
// (long as qlonglong, int, uint); pointers of every kind are quintptr as
// qulonglong; strings are QString.
struct Call {
    QString function;
    QVariantList arguments;
};

// How the journal records a pointer argument.
inline QVariant pointerArgument(const void* pointer)
{
    return qulonglong(reinterpret_cast<quintptr>(pointer));
}

TARNCFG_API QList<Call> journal();
TARNCFG_API void clearJournal();

// Every bool function answers true until scripted otherwise.
TARNCFG_API void setAnswer(const QString& function, bool answer);

TARNCFG_API void setIdentity(const QString& pluginId, const QString& showName,
                             const QString& description);
TARNCFG_API void setIcon(const QPixmap& icon);

// What happened when the stand-in called its host back.
struct CallBackOutcome {
    bool called = false;        // false: no callback was registered
    bool stackMeasured = false; // only on 32-bit x86, where conventions differ
    qint64 stackDrift = 0;      // stack pointer after the call minus before
};

// Calls the callback last handed to RemSetCallBack with exactly these
// arguments, the way the library calls its host back.
TARNCFG_API CallBackOutcome invokeCallBack(void* first, void* second, long third, int fourth);

// Journal emptied, answers back to those of the environment, identity and
// icon back to the defaults, no callback registered.
TARNCFG_API void reset();

// Environment variable that makes the stand-in trace every call to stderr:
// a switch, on for 1, yes, true, on (any value but empty, 0, false, off, no).
const char* const traceVariable = "TARNCFG_TRACE";

// Environment variable naming, comma-separated, the functions that answer
// false from the start, so that a host's handling of refusals can be tried
// from outside the process.
const char* const falseAnswersVariable = "TARNCFG_FALSE";

} // namespace TarnCfgStandIn

#endif // TARNCFGCONTROL_H
