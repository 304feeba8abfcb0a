/*
 * Decides whether a preprocessor condition is true, false or undecidable when _MSC_VER is 1800.
 * The text is cut into tokens first, then a recursive-descent parser reads them through one shared
 * position, from || down to single operands. Values carry a known flag all the way up, so a macro
 * without a known value spoils the result only where the outcome really depends on it. Text the
 * grammar does not cover ends as Unknown, not as a guess.
 */
#include "Msvc2013Conditions.h"

#include <QtCore/QList>

namespace {

// The version MSVC 2013 (Visual C++ 12.0) defines.
const long long msvc2013Version = 1800;

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

QList<QByteArray> conditionTokens(const QByteArray& text)
{
    // Tried before single characters, so that <= stays one token and is not read as < followed by
    // a stray =.
    static const QList<QByteArray> pairs{"&&", "||", "==", "!=", "<=", ">="};
    QList<QByteArray> tokens;
    int at = 0;
    while (at < text.size()) {
        const char c = text.at(at);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++at;
        } else if (isWordChar(c)) {
            const int start = at;
            while (at < text.size() && isWordChar(text.at(at)))
                ++at;
            tokens << text.mid(start, at - start);
        } else if (pairs.contains(text.mid(at, 2))) {
            tokens << text.mid(at, 2);
            at += 2;
        } else {
            // A character with no meaning here still becomes a token. The parser then stops at it
            // or fails on it, which makes the condition Unknown.
            tokens << text.mid(at, 1);
            ++at;
        }
    }
    return tokens;
}

// A value the condition may have: known, or depending on macros unknown here.
struct Value {
    bool known = false;
    // Means something only when known is true; an unknown value also holds 0 here, so test known
    // first.
    long long number = 0;
};

Value knownValue(long long number)
{
    Value value;
    value.known = true;
    value.number = number;
    return value;
}

// Recursive descent over the operators directives use; anything else makes
// the whole condition unknown.
class Evaluator {
public:
    explicit Evaluator(const QByteArray& condition)
        : tokens(conditionTokens(condition))
    {
    }

    // Tokens left over mean the grammar did not cover the text: `__has_include(<x>)` stops after
    // its first word and `_MSC_VER + 1 > 1800` stops at +, so both are Unknown.
    Msvc2013Truth run()
    {
        const Value value = disjunction();
        if (failed || at != tokens.size() || !value.known)
            return Msvc2013Truth::Unknown;
        return value.number != 0 ? Msvc2013Truth::True : Msvc2013Truth::False;
    }

private:
    QByteArray peek() const { return at < tokens.size() ? tokens.at(at) : QByteArray(); }
    bool accept(const char* token)
    {
        if (peek() != token)
            return false;
        ++at;
        return true;
    }

    // One known nonzero side settles || even when the other is unknown: `defined(FOO) || _MSC_VER
    // >= 1800` is True. The right side is parsed even when the left has settled the result,
    // because parsing is what moves the position on.
    Value disjunction()
    {
        Value left = conjunction();
        while (accept("||")) {
            const Value right = conjunction();
            if ((left.known && left.number != 0) || (right.known && right.number != 0))
                left = knownValue(1);
            else if (left.known && right.known)
                left = knownValue(0);
            else
                left = Value();
        }
        return left;
    }

    // The mirror of disjunction(): one known zero settles &&, so `defined(FOO) && _MSC_VER >=
    // 1900` is False although FOO is unknown.
    Value conjunction()
    {
        Value left = comparison();
        while (accept("&&")) {
            const Value right = comparison();
            if ((left.known && left.number == 0) || (right.known && right.number == 0))
                left = knownValue(0);
            else if (left.known && right.known)
                left = knownValue(1);
            else
                left = Value();
        }
        return left;
    }

    Value comparison()
    {
        Value left = unary();
        static const QList<QByteArray> operators{"==", "!=", "<", ">", "<=", ">="};
        while (operators.contains(peek())) {
            const QByteArray op = tokens.at(at++);
            const Value right = unary();
            // The right operand has been consumed by now, so the loop can go on with an unknown
            // result without losing its place.
            if (!left.known || !right.known) {
                left = Value();
                continue;
            }
            const long long a = left.number;
            const long long b = right.number;
            const bool result = op == "=="   ? a == b
                                : op == "!=" ? a != b
                                : op == "<"  ? a < b
                                : op == ">"  ? a > b
                                : op == "<=" ? a <= b
                                             : a >= b;
            left = knownValue(result ? 1 : 0);
        }
        return left;
    }

    Value unary()
    {
        if (accept("!")) {
            const Value operand = unary();
            return operand.known ? knownValue(operand.number == 0 ? 1 : 0) : Value();
        }
        return primary();
    }

    Value primary()
    {
        const QByteArray token = peek();
        // The end of the tokens where an operand is due, as in `_MSC_VER >=`. It must be caught
        // before token.at(0) is read.
        if (token.isEmpty()) {
            failed = true;
            return Value();
        }
        ++at;
        if (token == "(") {
            const Value inner = disjunction();
            if (!accept(")"))
                failed = true;
            return inner;
        }
        if (token == "defined") {
            const bool parenthesised = accept("(");
            const QByteArray name = peek();
            // Steps on even when no name is left. The position then lies past the end, which
            // peek() tolerates and run() turns into Unknown.
            ++at;
            if (parenthesised && !accept(")"))
                failed = true;
            return name == "_MSC_VER" ? knownValue(1) : Value();
        }
        if (token == "_MSC_VER")
            return knownValue(msvc2013Version);
        if (token.at(0) >= '0' && token.at(0) <= '9') {
            QByteArray digits = token;
            // Integer suffixes would make toLongLong fail: 201103L becomes 201103. Neither letter
            // is a hexadecimal digit, so no part of the number is lost.
            while (!digits.isEmpty() && (digits.endsWith('L') || digits.endsWith('l') ||
                                         digits.endsWith('U') || digits.endsWith('u')))
                digits.chop(1);
            bool ok = false;
            // Base 0 follows C's prefixes: 0x10 is 16 and 010 is 8.
            const long long number = digits.toLongLong(&ok, 0);
            if (!ok)
                failed = true;
            return knownValue(number);
        }
        if (!isWordChar(token.at(0)))
            failed = true;
        return Value(); // another macro: unknown here
    }

    QList<QByteArray> tokens;
    int at = 0;
    bool failed = false;
};

} // namespace

Msvc2013Truth msvc2013Truth(const QByteArray& condition)
{
    return Evaluator(condition).run();
}
