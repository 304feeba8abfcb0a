#ifndef FUZZCOMMON_H
#define FUZZCOMMON_H

// What every reader's target asks of its answer, whatever the bytes: damage
// is named (its kind, its sentence) and placed inside the file or on the
// file as a whole.

#include "FormatProblem.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/qglobal.h>

namespace pluginhost {
namespace fuzz {

void requireNamedDamage(const FormatProblem& problem, qint64 fileSize, const char* target);

// The input cut at each `separator`, at most `most` pieces (the last takes
// the rest), so that one input can carry a file and what goes with it.
QList<QByteArray> piecesOf(const QByteArray& input, const QByteArray& separator, int most);

} // namespace fuzz
} // namespace pluginhost

#endif // FUZZCOMMON_H
