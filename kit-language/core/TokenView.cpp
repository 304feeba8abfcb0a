/*
 * Gives the rules safe lookups by token index, pairs up brackets, and collects what the rules
 * find. Round, square and curly brackets are paired once on construction, while angle brackets are
 * matched on request, because < may also be a comparison. The token vector is held by reference
 * and must outlive the view.
 */
#include "TokenView.h"

#include <algorithm>

TokenView::TokenView(const QVector<SourceToken>& sourceTokens)
    : tokens(sourceTokens)
{
    // A stack of unclosed brackets. In f ( a [ 0 ] ) the ] at 5 pairs with 3, then the ) at 6 with
    // 1. A bracket left open gets no entry, and closing() answers size() for it.
    QVector<int> open;
    for (int i = 0; i < size(); ++i) {
        const QByteArray t = text(i);
        if (t == "(" || t == "[" || t == "{") {
            open.append(i);
        } else if ((t == ")" || t == "]" || t == "}") && !open.isEmpty()) {
            closes.insert(open.last(), i);
            open.removeLast();
        }
    }
}

QByteArray TokenView::text(int index) const
{
    if (index < 0 || index >= size() || tokens.at(index).kind == SourceToken::Literal)
        return QByteArray();
    return tokens.at(index).text;
}

bool TokenView::isIdentifier(int index) const
{
    return index >= 0 && index < size() && tokens.at(index).kind == SourceToken::Identifier;
}

int TokenView::closing(int open) const
{
    if (is(open, "<")) {
        int depth = 0;
        for (int i = open; i < size(); ++i) {
            const QByteArray t = text(i);
            if (t == "(" || t == "[") {
                // Jumps over the group, so the > in A<(x > y)> is not counted.
                i = closing(i);
            } else if (t == "<") {
                ++depth;
            } else if (t == ">" && --depth == 0) {
                // In A < B < C > > the depth runs 1, 2, 1, 0 and the last > is returned; this
                // relies on >> arriving as two tokens.
                return i;
            } else if (t == ";" || t == "{" || t == "}") {
                break;
            }
        }
        return size();
    }
    return closes.value(open, size());
}

// `index` must be that of an existing token; unlike text(), this does not check it.
void TokenView::find(int index, const QByteArray& construct, const QString& reason)
{
    LanguageFinding finding;
    finding.line = tokens.at(index).line;
    finding.column = tokens.at(index).column;
    finding.construct = construct;
    finding.reason = reason;
    findings.append(finding);
}

QList<LanguageFinding> TokenView::findingsInOrder() const
{
    QList<LanguageFinding> ordered = findings;
    // Rules that each pass over the whole source add findings out of order. A stable sort keeps
    // those at the same position in the order they were added.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const LanguageFinding& a, const LanguageFinding& b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    return ordered;
}
