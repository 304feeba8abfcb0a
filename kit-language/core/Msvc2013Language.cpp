/*
 * Turns C++ source text into a list of the constructs MSVC 2013 refuses. The source is tokenized
 * once, and four passes over the same TokenView record what they find in it: single tokens here,
 * then declarations, lambdas and class members in their own passes. The view hands the collected
 * findings back at the end, so that call has to follow all the passes. The token pass here judges
 * a literal, number or keyword by itself or with its nearest neighbours.
 */
#include "Msvc2013Language.h"

#include "TokenView.h"

#include <QtCore/QHash>

namespace {

// Microsoft's own table of C++11 and C++14 features by Visual Studio
// version: these keywords arrived with Visual Studio 2015.
QString keywordReason(const QByteArray& word)
{
    static const QHash<QByteArray, QString> reasons{
        {"constexpr", QStringLiteral("MSVC 2013 has no constexpr: use a constant, an enum or "
                                     "Q_DECL_CONSTEXPR")},
        {"noexcept", QStringLiteral("MSVC 2013 has no noexcept: use Q_DECL_NOEXCEPT")},
        {"alignas", QStringLiteral("MSVC 2013 has no alignas: use Q_DECL_ALIGN")},
        {"alignof", QStringLiteral("MSVC 2013 has no alignof: use Q_ALIGNOF")},
        {"thread_local", QStringLiteral("MSVC 2013 has no thread_local: use QThreadStorage")},
        {"char16_t", QStringLiteral("MSVC 2013 has no char16_t type: use ushort or QChar")},
        {"char32_t", QStringLiteral("MSVC 2013 has no char32_t type: use uint")},
        {"__func__", QStringLiteral("MSVC 2013 has no __func__: use Q_FUNC_INFO")},
    };
    // A word that is not in the table gives an empty string, which the caller takes as nothing to
    // report.
    return reasons.value(word);
}

void findLiteral(TokenView& view, int i)
{
    const SourceToken& token = view.at(i);
    // L and a plain R are not listed, so wide and raw literals pass.
    static const QList<QByteArray> unicodePrefixes{"u8", "u", "U", "u8R", "uR", "UR"};
    if (unicodePrefixes.contains(token.prefix))
        view.find(i, token.text,
                  QStringLiteral("MSVC 2013 has no UTF-8, UTF-16 or UTF-32 literals: use "
                                 "QStringLiteral or QString::fromUtf8"));
    if (!token.escape.isEmpty())
        view.find(i, token.escape,
                  QStringLiteral("MSVC 2013 has no universal character names in literals: "
                                 "write the bytes, or QString::fromUtf8"));
    // The declaration `operator""_x` is reported once, at the word operator; its suffix is not
    // reported again as a use.
    if (view.is(i - 1, "operator")) {
        if (token.empty && token.prefix.isEmpty())
            view.find(i - 1, "operator\"\"",
                      QStringLiteral("MSVC 2013 has no user-defined literals"));
    } else if (!token.suffix.isEmpty()) {
        view.find(i, token.suffix, QStringLiteral("MSVC 2013 has no user-defined literals"));
    }
}

void findNumber(TokenView& view, int i)
{
    const QByteArray token = view.text(i);
    const QByteArray lower = token.toLower();
    // The tests exclude one another, so a number gives one finding at most: 0b1010'1010 is
    // reported for its separator, not for its prefix.
    if (token.contains('\''))
        view.find(i, token, QStringLiteral("MSVC 2013 has no digit separators"));
    else if (lower.startsWith("0b"))
        view.find(i, token, QStringLiteral("MSVC 2013 has no binary literals: write hex"));
    else if (lower.contains('_'))
        view.find(i, token, QStringLiteral("MSVC 2013 has no user-defined literals"));
}

} // namespace

void findRefusedTokens(TokenView& view)
{
    for (int i = 0; i < view.size(); ++i) {
        const SourceToken& token = view.at(i);
        if (token.kind == SourceToken::Literal) {
            findLiteral(view, i);
        } else if (token.kind == SourceToken::Number) {
            findNumber(view, i);
        } else if (token.kind == SourceToken::Identifier) {
            const QString reason = keywordReason(token.text);
            if (!reason.isEmpty())
                view.find(i, token.text, reason);
            if (token.text == "inline" && view.is(i + 1, "namespace"))
                view.find(i, "inline namespace",
                          QStringLiteral("MSVC 2013 has no inline namespaces"));
            if (token.text == "decltype" && view.is(i + 1, "(") && view.is(i + 2, "auto"))
                view.find(i, "decltype(auto)", QStringLiteral("MSVC 2013 has no decltype(auto)"));
        } else if (token.text == "[" && view.is(i + 1, "[") &&
                   view.at(i + 1).column == token.column + 1 && !view.is(i - 1, "[")) {
            // Reached only when the two brackets stand in adjacent columns and no other [ comes
            // before them, so a run of brackets is reported at its first.
            view.find(i, "[[",
                      QStringLiteral("MSVC 2013 has no attributes: use Q_DECL_DEPRECATED "
                                     "and the like"));
        }
    }
}

QList<LanguageFinding> msvc2013Findings(const QByteArray& source)
{
    const QVector<SourceToken> tokens = msvc2013Tokens(source);
    TokenView view(tokens);
    findRefusedTokens(view);
    findRefusedDeclarations(view);
    findRefusedLambdas(view);
    findRefusedClassMembers(view);
    return view.findingsInOrder();
}
