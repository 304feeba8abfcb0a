#ifndef FORMATPROBLEM_H
#define FORMATPROBLEM_H

// What a reader found damaged in a file, as a value: the kind of damage,
// where it lies and what the field there holds, so that a person holding
// the file can go and look, and a test can ask for exactly that. Its
// sentence is made with the other words for a file, in FileWords.

#include "Field.h"

#include <QtCore/QString>
#include <QtCore/qglobal.h>

namespace pluginhost {

struct FormatProblem {
    enum Kind {
        None,
#define FORMAT_PROBLEM(kind, sentence) kind,
#include "FormatProblems.def"
#undef FORMAT_PROBLEM
    };

    Kind kind = None;
    qint64 offset = -1; // the file offset of the field at fault; -1 for the file as a whole
    const char* field = nullptr; // that field's name in the format's own terms
    quint64 value = 0;           // what the field holds
    qint64 index = -1;           // the entry of its table, as the sentence counts it
    QString name;                // the DLL it concerns, where it concerns one
    qint64 fileSize = 0;         // for a file whose tables ask for more than it holds

    explicit operator bool() const
    {
        return kind != None;
    }
};

// The damage of `kind` in the field `field` of the record at `record`.
FormatProblem damageAt(FormatProblem::Kind kind, qint64 record, const format::Field& field,
                       quint64 value);
// Damage to a record or a table as a whole, at `offset`.
FormatProblem damageAt(FormatProblem::Kind kind, qint64 offset);

// The kind's stable name, for tests and messages: "SegmentPastTheEnd".
const char* formatProblemName(FormatProblem::Kind kind);

} // namespace pluginhost

#endif // FORMATPROBLEM_H
