/*
 * Checks a reader's damage report, and cuts one fuzz input into its parts.
 */
#include "Common.h"

#include "FileWords.h"
#include "FuzzCheck.h"

#include <cstring>

namespace pluginhost {
namespace fuzz {

void requireNamedDamage(const FormatProblem& problem, qint64 fileSize, const char* target)
{
    if (!problem)
        return;
    const char* name = formatProblemName(problem.kind);
    require(name != nullptr && std::strlen(name) > 0, target, "a damage kind has a name");
    require(!formatProblemText(problem).isEmpty(), target, "damage is said in words");
    // -1 means the whole file; an offset equal to fileSize, just past the last byte, also passes.
    require(problem.offset >= -1 && problem.offset <= fileSize, target,
            "damage lies inside the file, or is the file's as a whole");
}

QList<QByteArray> piecesOf(const QByteArray& input, const QByteArray& separator, int most)
{
    QList<QByteArray> pieces;
    int from = 0;
    // With most at 2, "a|b|c" cut at "|" gives "a" and "b|c".
    while (pieces.size() + 1 < most) {
        const int at = input.indexOf(separator, from);
        if (at < 0)
            break;
        pieces << input.mid(from, at - from);
        from = at + separator.size();
    }
    // Added even when empty, so the result has at least one piece.
    pieces << input.mid(from);
    return pieces;
}

} // namespace fuzz
} // namespace pluginhost
