/*
 * Scans a C++ source once from front to back and keeps, with their positions, the tokens that MSVC
 * 2013 would compile. The main loop looks at the next byte and hands over to one reader for each
 * kind of text, which moves the shared position past what it took. Preprocessor conditions sit on
 * a stack, and a token is stored just while every group on that stack is being compiled. Text in
 * an excluded branch is still scanned, so that nested #if groups find their own #endif.
 */
#include "SourceTokens.h"

#include "Msvc2013Conditions.h"

#include <QtCore/QList>

namespace {

// ASCII letters and the underscore alone; any other byte that no reader claims ends up in
// punctuator() as a one-byte token.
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

// One #if group: whether the branch being read is compiled, and whether an
// earlier branch certainly was (so that no later one is).
struct Conditional {
    // The two flags tell three cases apart: a true condition sets both, a false one clears both,
    // and an undecided one sets compiled alone, so that the later branches are read as well.
    bool compiled = true;
    bool taken = false;
};

class Tokenizer {
public:
    explicit Tokenizer(const QByteArray& source)
        : text(source)
    {
    }

    QVector<SourceToken> run()
    {
        // The order of the tests matters: punctuator() takes whatever is left, so comments,
        // directives and a number such as .5 must be recognised before it sees their first byte.
        while (at < text.size()) {
            const char c = text.at(at);
            if (c == '\n') {
                newLine(at + 1);
                ++at;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++at;
            } else if (startsWith("//")) {
                skipLineComment();
            } else if (startsWith("/*")) {
                skipBlockComment();
            } else if (c == '#' && onlySpaceBefore()) {
                directive();
            } else if (c == '"' || c == '\'') {
                literal(at, QByteArray());
            } else if (isIdentifierStart(c)) {
                word();
            } else if (isDigit(c) ||
                       (c == '.' && at + 1 < text.size() && isDigit(text.at(at + 1)))) {
                number();
            } else {
                punctuator();
            }
        }
        return tokens;
    }

private:
    // mid() stops at the end of the text, so a remainder shorter than `what` compares unequal
    // instead of being read past its end.
    bool startsWith(const char* what) const { return text.mid(at, int(qstrlen(what))) == what; }

    bool onlySpaceBefore() const
    {
        for (int i = lineStart; i < at; ++i) {
            if (text.at(i) != ' ' && text.at(i) != '\t')
                return false;
        }
        return true;
    }

    // An inner group may be true inside an excluded outer one, so the whole stack is asked, not
    // just its top.
    bool compiled() const
    {
        for (const Conditional& conditional : conditionals) {
            if (!conditional.compiled)
                return false;
        }
        return true;
    }

    // `start` is the index of the byte after the newline; columns are counted from it, which makes
    // that byte column 1.
    void newLine(int start)
    {
        ++line;
        lineStart = start;
    }

    void emit(SourceToken::Kind kind, int start, const QByteArray& written)
    {
        if (!compiled())
            return;
        SourceToken token;
        token.kind = kind;
        token.text = written;
        token.line = line;
        token.column = start - lineStart + 1;
        tokens.append(token);
    }

    void skipLineComment()
    {
        // A backslash at the end carries the comment on to the next line.
        while (at < text.size() && text.at(at) != '\n') {
            if (text.at(at) == '\\' && at + 1 < text.size() && text.at(at + 1) == '\n') {
                newLine(at + 2);
                // Steps from the backslash to the newline; the increment below then passes it, and
                // the loop does not stop there.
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

    // A preprocessor line, continued by backslashes: its comments cut off,
    // its conditions kept as MSVC 2013 would judge them.
    void directive()
    {
        QByteArray logical;
        while (at < text.size() && text.at(at) != '\n') {
            if (text.at(at) == '\\' && at + 1 < text.size() &&
                (text.at(at + 1) == '\n' || startsWithAt(at + 1, "\r\n"))) {
                // Two bytes for a backslash and \n, three with \r\n. The space added below keeps
                // the words on either side apart.
                at += text.at(at + 1) == '\n' ? 2 : 3;
                newLine(at);
                logical += ' ';
                continue;
            }
            if (startsWith("//"))
                break;
            if (startsWith("/*")) {
                // The comment may span lines, and the directive goes on after it, as it does for a
                // compiler.
                skipBlockComment();
                logical += ' ';
                continue;
            }
            logical += text.at(at);
            ++at;
        }
        // Finishes a // comment that broke the loop, along with its continued lines. The newline
        // itself is left for run() to count.
        skipLineComment();
        // Drops the # and the space after it, so "#  if X" gives the name "if" and the rest "X".
        // Directives other than conditions, such as #include, match nothing below and leave no
        // tokens.
        logical = logical.mid(1).trimmed();
        int nameEnd = 0;
        while (nameEnd < logical.size() && isIdentifierPart(logical.at(nameEnd)))
            ++nameEnd;
        const QByteArray name = logical.left(nameEnd);
        const QByteArray rest = logical.mid(nameEnd).trimmed();
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            QByteArray condition = rest;
            if (name == "ifdef")
                condition = "defined(" + rest + ")";
            else if (name == "ifndef")
                condition = "!defined(" + rest + ")";
            Conditional conditional;
            // Inside excluded text the condition is not judged. Marking the group as taken keeps
            // its #elif and #else branches out too, and it is pushed all the same so that its
            // #endif removes it and not the outer group.
            if (!compiled()) {
                conditional.compiled = false;
                conditional.taken = true;
            } else {
                const Msvc2013Truth truth = msvc2013Truth(condition);
                conditional.compiled = truth != Msvc2013Truth::False;
                conditional.taken = truth == Msvc2013Truth::True;
            }
            conditionals.append(conditional);
        } else if (name == "elif" && !conditionals.isEmpty()) {
            Conditional& conditional = conditionals.last();
            // Once a branch was certainly compiled, later conditions are not even evaluated.
            if (conditional.taken) {
                conditional.compiled = false;
            } else {
                const Msvc2013Truth truth = msvc2013Truth(rest);
                conditional.compiled = truth != Msvc2013Truth::False;
                conditional.taken = truth == Msvc2013Truth::True;
            }
        } else if (name == "else" && !conditionals.isEmpty()) {
            Conditional& conditional = conditionals.last();
            // After a true #if this gives false, after a false one true. After an undecided one it
            // is true as well, so both branches are checked.
            conditional.compiled = !conditional.taken;
            conditional.taken = true;
        } else if (name == "endif" && !conditionals.isEmpty()) {
            conditionals.removeLast();
        }
    }

    bool startsWithAt(int from, const char* what) const
    {
        return text.mid(from, int(qstrlen(what))) == what;
    }

    void word()
    {
        const int start = at;
        while (at < text.size() && isIdentifierPart(text.at(at)))
            ++at;
        const QByteArray name = text.mid(start, at - start);
        if (at < text.size() && (text.at(at) == '"' || text.at(at) == '\'')) {
            // Only these names join the quote after them; any other word is emitted as an
            // identifier, and run() then reads the literal by itself.
            static const QList<QByteArray> prefixes{"R", "L",   "LR", "u8", "u",
                                                    "U", "u8R", "uR", "UR"};
            if (prefixes.contains(name)) {
                literal(start, name);
                return;
            }
        }
        emit(SourceToken::Identifier, start, name);
    }

    // A string or character literal from `start`, its prefix already read
    // up to `at`; what follows it directly is a user-defined suffix.
    void literal(int start, const QByteArray& prefix)
    {
        // Saved before reading, since a raw string may move `line` and `lineStart` on before the
        // token is stored.
        const int startLine = line;
        const int startColumn = start - lineStart + 1;
        const char quote = text.at(at);
        SourceToken token;
        token.kind = SourceToken::Literal;
        token.text = prefix + quote;
        token.prefix = prefix;
        token.line = startLine;
        token.column = startColumn;
        if (prefix.endsWith('R') && quote == '"') {
            token.empty = rawString();
        } else {
            ++at;
            const int contentStart = at;
            while (at < text.size() && text.at(at) != quote && text.at(at) != '\n') {
                if (text.at(at) == '\\' && at + 1 < text.size() &&
                    (text.at(at + 1) == 'u' || text.at(at + 1) == 'U') && token.escape.isEmpty())
                    token.escape = text.mid(at, text.at(at + 1) == 'u' ? 6 : 10);
                at += text.at(at) == '\\' ? 2 : 1;
            }
            token.empty = at == contentStart;
            ++at;
        }
        if (at < text.size() && isIdentifierStart(text.at(at))) {
            const int suffix = at;
            while (at < text.size() && isIdentifierPart(text.at(at)))
                ++at;
            token.suffix = text.mid(suffix, at - suffix);
        }
        if (compiled())
            tokens.append(token);
    }

    // R"delimiter( ... )delimiter"; whether nothing stands between the
    // parentheses.
    bool rawString()
    {
        const int open = text.indexOf('(', at);
        if (open < 0) {
            at = text.size();
            return true;
        }
        // For R"x()x" the delimiter is x and the closing text is )x". It is found right after the
        // opening parenthesis, so the literal counts as empty. Quotes and other parentheses inside
        // do not end it.
        const QByteArray close = ')' + text.mid(at + 1, open - at - 1) + '"';
        const int end = text.indexOf(close, open);
        const int stop = end < 0 ? text.size() : end + close.size();
        for (int i = at; i < stop; ++i) {
            if (text.at(i) == '\n')
                newLine(i + 1);
        }
        at = stop;
        return end == open + 1;
    }

    // A preprocessing number: digits, letters, points, signs after an
    // exponent, and C++14's digit separators.
    void number()
    {
        const int start = at;
        while (at < text.size()) {
            const char c = text.at(at);
            // Makes 1e+5 one token, while in 1+5 the sign ends the number.
            const bool exponentSign = (c == '+' || c == '-') && at > start &&
                                      (text.at(at - 1) == 'e' || text.at(at - 1) == 'E' ||
                                       text.at(at - 1) == 'p' || text.at(at - 1) == 'P');
            // The quote in 1'000 belongs to the number; left to run(), it would open a character
            // literal.
            const bool separator =
                c == '\'' && at + 1 < text.size() && isIdentifierPart(text.at(at + 1));
            if (!isIdentifierPart(c) && c != '.' && !exponentSign && !separator)
                break;
            ++at;
        }
        emit(SourceToken::Number, start, text.mid(start, at - start));
    }

    // The punctuators the rules tell apart, longest first; `>>` stays two
    // tokens, as in a template argument list.
    void punctuator()
    {
        static const QList<QByteArray> multi{"...", "::", "->", "&&", "||", "&=", "|=", "==", "!=",
                                             "<=",  ">=", "+=", "-=", "*=", "/=", "++", "--", "<<"};
        for (const QByteArray& candidate : multi) {
            if (text.mid(at, candidate.size()) == candidate) {
                emit(SourceToken::Punctuator, at, candidate);
                at += candidate.size();
                return;
            }
        }
        emit(SourceToken::Punctuator, at, text.mid(at, 1));
        ++at;
    }

    // A reference, so the source must outlive the Tokenizer; msvc2013Tokens() uses one within a
    // single expression.
    const QByteArray& text;
    int at = 0;
    int line = 1;
    int lineStart = 0;
    QList<Conditional> conditionals;
    QVector<SourceToken> tokens;
};

} // namespace

QVector<SourceToken> msvc2013Tokens(const QByteArray& source)
{
    return Tokenizer(source).run();
}
