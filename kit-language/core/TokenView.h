#ifndef TOKENVIEW_H
#define TOKENVIEW_H

// The rules' view of a source's tokens: what stands at an index, where a
// bracket closes, and the findings gathered, each at its token.

#include "Msvc2013Language.h"
#include "SourceTokens.h"

#include <QtCore/QHash>

class TokenView {
public:
    explicit TokenView(const QVector<SourceToken>& sourceTokens);

    int size() const { return int(tokens.size()); }
    const SourceToken& at(int index) const { return tokens.at(index); }
    // The token's text, or nothing past either end; a literal never matches.
    QByteArray text(int index) const;
    bool is(int index, const char* what) const { return text(index) == what; }
    bool isIdentifier(int index) const;
    // Where the bracket ((, [, { or <) at `open` closes; size() when it does
    // not. Angle brackets are matched from `open` on, stopping at ; { or }.
    int closing(int open) const;

    void find(int index, const QByteArray& construct, const QString& reason);
    QList<LanguageFinding> findingsInOrder() const;

private:
    const QVector<SourceToken>& tokens;
    QHash<int, int> closes;
    QList<LanguageFinding> findings;
};

// The rules, each over the whole source: tokens, short patterns of tokens,
// and the bodies of classes and unions.
void findRefusedTokens(TokenView& view);
void findRefusedDeclarations(TokenView& view);
void findRefusedLambdas(TokenView& view);
void findRefusedClassMembers(TokenView& view);

#endif // TOKENVIEW_H
