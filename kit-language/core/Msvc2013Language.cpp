#include "Msvc2013Language.h"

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
    };
    return reasons.value(word);
}

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierPart(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks the text a token at a time; only what the check needs is told
// apart: identifiers, numbers, literals, and the rest as single characters.
class Scanner {
public:
    explicit Scanner(const QByteArray& source)
        : text(source)
    {
    }

    QList<LanguageFinding> run()
    {
        while (at < text.size()) {
            const char c = text.at(at);
            if (c == '\n') {
                newLine(at + 1);
                ++at;
            } else if (startsWith("//")) {
                skipLineComment();
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (c == '"' || c == '\'') {
                literal(at, QByteArray());
            } else if (isIdentifierStart(c)) {
                word();
            } else if (isDigit(c) ||
                       (c == '.' && at + 1 < text.size() && isDigit(text.at(at + 1)))) {
                number();
            } else if (startsWith("[[")) {
                find(at, "[[",
                     QStringLiteral("MSVC 2013 has no attributes: use Q_DECL_DEPRECATED "
                                    "and the like"));
                at += 2;
            } else {
                ++at;
            }
        }
        return findings;
    }

private:
    bool startsWith(const char* what) const { return text.mid(at, int(qstrlen(what))) == what; }

    void newLine(int start)
    {
        ++line;
        lineStart = start;
    }

    void find(int where, const QByteArray& construct, const QString& reason)
    {
        LanguageFinding finding;
        finding.line = line;
        finding.column = where - lineStart + 1;
        finding.construct = construct;
        finding.reason = reason;
        findings.append(finding);
    }

    void skipLineComment()
    {
        // A backslash at the end carries the comment on to the next line.
        while (at < text.size() && text.at(at) != '\n') {
            if (text.at(at) == '\\' && at + 1 < text.size() && text.at(at + 1) == '\n') {
                newLine(at + 2);
                ++at;
            }
            ++at;
        }
    }

    void skipBlockComment()
    {
        at += 2;
        while (at < text.size() && !startsWith("*/")) {
            if (text.at(at) == '\n')
                newLine(at + 1);
            ++at;
        }
        at += 2;
    }

    void word()
    {
        const int start = at;
        while (at < text.size() && isIdentifierPart(text.at(at)))
            ++at;
        const QByteArray name = text.mid(start, at - start);
        if (at < text.size() && (text.at(at) == '"' || text.at(at) == '\'')) {
            // A prefix of a literal: R, L, u8, u, U and their raw forms.
            static const QList<QByteArray> prefixes{"R", "L",   "LR", "u8", "u",
                                                    "U", "u8R", "uR", "UR"};
            if (prefixes.contains(name)) {
                literal(start, name);
                return;
            }
        }
        const QString reason = keywordReason(name);
        if (!reason.isEmpty())
            find(start, name, reason);
        if (name == "inline" && nextWordIs("namespace"))
            find(start, "inline namespace", QStringLiteral("MSVC 2013 has no inline namespaces"));
        if (name == "decltype" && nextWordsAre("(", "auto"))
            find(start, "decltype(auto)", QStringLiteral("MSVC 2013 has no decltype(auto)"));
        if (name == "operator" && nextWordsAre("\"\"", QByteArray())) {
            find(start, "operator\"\"", QStringLiteral("MSVC 2013 has no user-defined literals"));
            // The literal operator's name is read here, not as a literal.
            at = skipSpace(skipSpace(at) + 2);
            while (at < text.size() && isIdentifierPart(text.at(at)))
                ++at;
        }
    }

    int skipSpace(int from) const
    {
        while (from < text.size() && (text.at(from) == ' ' || text.at(from) == '\t' ||
                                      text.at(from) == '\n' || text.at(from) == '\r'))
            ++from;
        return from;
    }

    bool nextWordIs(const QByteArray& next) const
    {
        const int from = skipSpace(at);
        return text.mid(from, next.size()) == next &&
               (from + next.size() >= text.size() ||
                !isIdentifierPart(text.at(from + next.size())));
    }

    bool nextWordsAre(const QByteArray& punctuation, const QByteArray& next) const
    {
        int from = skipSpace(at);
        if (text.mid(from, punctuation.size()) != punctuation)
            return false;
        from = skipSpace(from + punctuation.size());
        return next.isEmpty() || (text.mid(from, next.size()) == next &&
                                  (from + next.size() >= text.size() ||
                                   !isIdentifierPart(text.at(from + next.size()))));
    }

    // A string or character literal from `start`, its prefix already read
    // up to `at`; what follows it directly is a user-defined suffix.
    void literal(int start, const QByteArray& prefix)
    {
        if (prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "u8R" || prefix == "uR" ||
            prefix == "UR")
            find(start, prefix + text.at(at),
                 QStringLiteral("MSVC 2013 has no UTF-8, UTF-16 or UTF-32 literals: use "
                                "QStringLiteral or QString::fromUtf8"));
        const char quote = text.at(at);
        if (prefix.endsWith('R') && quote == '"') {
            rawString();
        } else {
            ++at;
            while (at < text.size() && text.at(at) != quote && text.at(at) != '\n') {
                at += text.at(at) == '\\' ? 2 : 1;
            }
            ++at;
        }
        if (at < text.size() && isIdentifierStart(text.at(at))) {
            const int suffix = at;
            while (at < text.size() && isIdentifierPart(text.at(at)))
                ++at;
            find(suffix, text.mid(suffix, at - suffix),
                 QStringLiteral("MSVC 2013 has no user-defined literals"));
        }
    }

    // R"delimiter( ... )delimiter"
    void rawString()
    {
        const int open = text.indexOf('(', at);
        if (open < 0) {
            at = text.size();
            return;
        }
        const QByteArray close = ')' + text.mid(at + 1, open - at - 1) + '"';
        const int end = text.indexOf(close, open);
        const int stop = end < 0 ? text.size() : end + close.size();
        for (int i = at; i < stop; ++i) {
            if (text.at(i) == '\n')
                newLine(i + 1);
        }
        at = stop;
    }

    // A preprocessing number: digits, letters, points, signs after an
    // exponent, and C++14's digit separators.
    void number()
    {
        const int start = at;
        while (at < text.size()) {
            const char c = text.at(at);
            const bool exponentSign = (c == '+' || c == '-') && at > start &&
                                      (text.at(at - 1) == 'e' || text.at(at - 1) == 'E' ||
                                       text.at(at - 1) == 'p' || text.at(at - 1) == 'P');
            const bool separator =
                c == '\'' && at + 1 < text.size() && isIdentifierPart(text.at(at + 1));
            if (!isIdentifierPart(c) && c != '.' && !exponentSign && !separator)
                break;
            ++at;
        }
        const QByteArray token = text.mid(start, at - start);
        const QByteArray lower = token.toLower();
        if (token.contains('\''))
            find(start, token, QStringLiteral("MSVC 2013 has no digit separators"));
        else if (lower.startsWith("0b"))
            find(start, token, QStringLiteral("MSVC 2013 has no binary literals: write hex"));
        else if (lower.contains('_'))
            find(start, token, QStringLiteral("MSVC 2013 has no user-defined literals"));
    }

    const QByteArray& text;
    int at = 0;
    int line = 1;
    int lineStart = 0;
    QList<LanguageFinding> findings;
};

} // namespace

QList<LanguageFinding> msvc2013Findings(const QByteArray& source)
{
    return Scanner(source).run();
}
