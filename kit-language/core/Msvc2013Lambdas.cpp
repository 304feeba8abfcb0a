// What MSVC 2013 refuses of C++14's lambdas: init-captures and generic
// (auto) parameters.

#include "TokenView.h"

#include <QtCore/QList>

namespace {

// Where a [ opens a lambda: not after a name, a call, a subscript or a
// literal (a subscript, new T[n], delete[]), and not an attribute's [[.
bool opensLambda(const TokenView& view, int open)
{
    // Both brackets of a [[ are turned away here, the first by its successor and the second by its
    // predecessor.
    if (view.is(open + 1, "[") || view.is(open - 1, "["))
        return false;
    if (open > 0) {
        const SourceToken& before = view.at(open - 1);
        // The keywords are identifiers to the tokenizer, yet a [ after them starts an expression:
        // `return [x] { ... };` is a lambda.
        const bool keyword = before.text == "return" || before.text == "case";
        if ((before.kind == SourceToken::Identifier && !keyword) ||
            before.kind == SourceToken::Number || before.kind == SourceToken::Literal)
            return false;
        if (view.is(open - 1, ")") || view.is(open - 1, "]") || view.is(open - 1, ">"))
            return false;
    }
    // What precedes the bracket is not enough, so a lambda must also go on with parameters, a
    // body, mutable or a return type.
    const int close = view.closing(open);
    return view.is(close + 1, "(") || view.is(close + 1, "{") || view.is(close + 1, "mutable") ||
           view.is(close + 1, "->");
}

// C++11's captures: =, &, this, name, &name, and either with a pack's ...
bool isCpp11Capture(const TokenView& view, int from, int to)
{
    int j = from;
    if (to - from == 1 && (view.is(j, "=") || view.is(j, "&") || view.is(j, "this")))
        return true;
    if (view.is(j, "&"))
        ++j;
    if (!view.isIdentifier(j))
        return false;
    ++j;
    if (view.is(j, "..."))
        ++j;
    // Anything left in the item is an initializer: `x = 1` stops after x, short of `to`, and is
    // refused.
    return j == to;
}

void findLambda(TokenView& view, int open)
{
    const int close = view.closing(open);
    int itemStart = open + 1;
    // Runs up to and including the closing bracket, which ends the last item as a comma ends the
    // others. Nested brackets are skipped, so the comma in `[a, b = f(1, 2)]` does not split b's
    // initializer.
    for (int j = open + 1; j <= close; ++j) {
        if (view.is(j, "(") || view.is(j, "{") || view.is(j, "[")) {
            j = view.closing(j);
            continue;
        }
        if (j != close && !view.is(j, ","))
            continue;
        // An empty item, as in [], is no capture at all.
        if (j > itemStart && !isCpp11Capture(view, itemStart, j))
            view.find(itemStart, "init-capture",
                      QStringLiteral("MSVC 2013 has no init-captures: capture a local"));
        itemStart = j + 1;
    }
    if (!view.is(close + 1, "("))
        return;
    const int parametersEnd = view.closing(close + 1);
    for (int j = close + 2; j < parametersEnd; ++j) {
        if (view.is(j, "auto")) {
            view.find(j, "generic lambda",
                      QStringLiteral("MSVC 2013 has no generic lambdas: name the parameter's "
                                     "type"));
            // One finding is enough for a lambda, however many of its parameters are auto.
            return;
        }
    }
}

} // namespace

void findRefusedLambdas(TokenView& view)
{
    // The scan does not jump over a lambda it has examined, so lambdas inside its body are found
    // too.
    for (int i = 0; i < view.size(); ++i) {
        if (view.is(i, "[") && opensLambda(view, i))
            findLambda(view, i);
    }
}
