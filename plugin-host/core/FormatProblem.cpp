/*
 * Builds damage records and gives their kinds stable names; both damageAt() forms leave index,
 * name and fileSize at their defaults.
 */
#include "FormatProblem.h"

namespace pluginhost {

namespace {

constexpr const char* kindNames[] = {
    "None",
#define FORMAT_PROBLEM(kind, sentence) #kind,
#include "FormatProblems.def"
#undef FORMAT_PROBLEM
};

} // namespace

FormatProblem damageAt(FormatProblem::Kind kind, qint64 record, const format::Field& field,
                       quint64 value)
{
    FormatProblem problem;
    problem.kind = kind;
    // A field's offset counts from its record: a record at 0x40 with a field at 8 gives 0x48.
    problem.offset = record + field.offset;
    problem.field = field.name;
    problem.value = value;
    return problem;
}

FormatProblem damageAt(FormatProblem::Kind kind, qint64 offset)
{
    FormatProblem problem;
    problem.kind = kind;
    problem.offset = offset;
    return problem;
}

const char* formatProblemName(FormatProblem::Kind kind)
{
    return kindNames[kind];
}

} // namespace pluginhost
