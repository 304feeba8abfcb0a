// What MSVC 2013 refuses in declarations, read from short patterns of
// tokens: inheriting constructors, ref-qualifiers, defaulted moves,
// sizeof on a member, deduced return types, variable templates and braces
// in a constructor's member initializers.

#include "TokenView.h"

#include <QtCore/QList>

namespace {

// After a parameter list: what may stand before a body, a ; or a trailing
// return type.
bool isFunctionQualifier(const QByteArray& word)
{
    static const QList<QByteArray> qualifiers{
        "const",           "volatile",     "override",        "final",          "noexcept",
        "Q_DECL_OVERRIDE", "Q_DECL_FINAL", "Q_DECL_NOEXCEPT", "Q_DECL_NOTHROW", "throw"};
    return qualifiers.contains(word);
}

// using Base::Base; (also with a namespace or template arguments before it).
void findInheritingConstructor(TokenView& view, int i)
{
    // Collects the names of the path without their template arguments, so that `using
    // Base<T>::Base;` gives Base, Base.
    QList<QByteArray> names;
    int j = i + 1;
    bool qualified = false;
    while (j < view.size()) {
        if (view.isIdentifier(j)) {
            names << view.text(j++);
            if (view.is(j, "<"))
                j = view.closing(j) + 1;
        } else if (view.is(j, "::")) {
            qualified = true;
            ++j;
        } else {
            break;
        }
    }
    // Only the last two names are compared, so `using ns::Base::Base;` is found while `using
    // std::swap;` is not.
    if (qualified && view.is(j, ";") && names.size() >= 2 &&
        names.at(names.size() - 1) == names.at(names.size() - 2))
        view.find(i, "using " + names.last() + "::" + names.last(),
                  QStringLiteral("MSVC 2013 has no inheriting constructors: write the "
                                 "constructors out"));
}

// f() & and f() const && before a body, a ; or what may follow.
void findRefQualifier(TokenView& view, int close)
{
    // Qualifiers such as const come before the & in a declaration, so they are stepped over first.
    int j = close + 1;
    while (view.is(j, "const") || view.is(j, "volatile"))
        ++j;
    if (!view.is(j, "&") && !view.is(j, "&&"))
        return;
    // The token after the & tells a declaration from an expression: in `(a) & b` or `(a) && (b)` a
    // name or a bracket follows, and nothing is reported.
    const QByteArray next = view.text(j + 1);
    const bool defaulted = next == "=" && (view.is(j + 2, "default") || view.is(j + 2, "delete") ||
                                           view.is(j + 2, "0"));
    if (next == ";" || next == "{" || next == "->" || defaulted ||
        (isFunctionQualifier(next) && next != "const" && next != "volatile"))
        view.find(j, view.text(j),
                  QStringLiteral("MSVC 2013 has no ref-qualifiers on member functions"));
}

// Finds the bracket that `close` closes by asking each earlier token, nearest first, where it
// closes; -1 when none matches.
int openingOf(const TokenView& view, int close)
{
    for (int i = close - 1; i >= 0; --i) {
        if (view.closing(i) == close)
            return i;
    }
    return -1;
}

// T(T&&) = default; and T& operator=(T&&) = default;
void findDefaultedMove(TokenView& view, int equals)
{
    if (!view.is(equals + 1, "default") || !view.is(equals - 1, ")"))
        return;
    const int open = openingOf(view, equals - 1);
    if (open < 0)
        return;
    bool rvalueReference = false;
    for (int j = open + 1; j < equals - 1; ++j) {
        // A second parameter at the top level means this is not the plain form of a move, so the
        // check gives up.
        if (view.is(j, ","))
            return;
        // Brackets are skipped whole, so the && in a parameter such as
        // `std::function<void(int&&)>` does not count as the parameter's own.
        if (view.is(j, "(") || view.is(j, "<") || view.is(j, "["))
            j = view.closing(j);
        else if (view.is(j, "&&"))
            rvalueReference = true;
    }
    if (rvalueReference)
        view.find(equals, "= default",
                  QStringLiteral("MSVC 2013 cannot default a move constructor or move "
                                 "assignment: write it out"));
}

// sizeof(Class::member): a member named without an object. A nested type
// (sizeof(Class::Type), sizeof(Class::size_type)) is not one; the text
// tells them apart only by the name's form.
void findMemberSizeof(TokenView& view, int i)
{
    // Matches exactly one name, ::, and one name between the parentheses; a longer path does not
    // match.
    if (!view.is(i + 1, "(") || !view.isIdentifier(i + 2) || !view.is(i + 3, "::") ||
        !view.isIdentifier(i + 4) || !view.is(i + 5, ")"))
        return;
    const QByteArray owner = view.text(i + 2);
    const QByteArray member = view.text(i + 4);
    const char first = member.at(0);
    const bool memberName =
        (first >= 'a' && first <= 'z') && !member.endsWith("_t") && !member.endsWith("_type");
    // The owner has to begin with a capital as well, which keeps namespaces out:
    // `sizeof(Foo::bar)` is reported, `sizeof(std::string)` is not.
    if (owner.at(0) >= 'A' && owner.at(0) <= 'Z' && memberName)
        view.find(i, "sizeof(" + owner + "::" + member + ")",
                  QStringLiteral("MSVC 2013 has no sizeof on a member without an object: use "
                                 "sizeof(static_cast<Class*>(0)->member)"));
}

// auto f(...) with no trailing return type: C++14's deduction.
void findDeducedReturnType(TokenView& view, int i)
{
    int j = i + 1;
    // An operator's symbol may be several tokens, so the scan runs to the first parenthesis. For
    // operator() that one belongs to the name, and the parameter list is the next pair.
    if (view.is(j, "operator")) {
        j += 1;
        while (j < view.size() && !view.is(j, "(") && !view.is(j, ";"))
            ++j;
        if (view.is(j, "(") && view.is(j + 1, ")") && view.is(j + 2, "("))
            j += 2; // operator()
    } else {
        // Walks over the qualification of a member defined outside its class, as in `auto
        // Foo::bar()`.
        while (view.isIdentifier(j) && view.is(j + 1, "::"))
            j += 2;
        if (!view.isIdentifier(j))
            return;
        ++j;
    }
    // `auto x = 1` leaves here: a variable's name is followed by something other than a
    // parenthesis.
    if (!view.is(j, "("))
        return;
    const SourceToken::Kind first =
        j + 1 < view.size() ? view.at(j + 1).kind : SourceToken::Punctuator;
    if (first == SourceToken::Number || first == SourceToken::Literal)
        return; // auto x(1): a variable
    // Goes past the parameters and whatever qualifies the function. For `auto f(int a) const {` it
    // steps over const and stops at {, which is reported; with a trailing return type it stops at
    // -> and nothing is reported.
    int k = view.closing(j) + 1;
    while (k < view.size() &&
           (isFunctionQualifier(view.text(k)) || view.is(k, "&") || view.is(k, "&&"))) {
        // noexcept(...) and throw(...) bring an argument list of their own, skipped together with
        // the word.
        if (view.is(k + 1, "("))
            k = view.closing(k + 1);
        ++k;
    }
    if (view.is(k, "{") || view.is(k, ";"))
        view.find(i, "auto",
                  QStringLiteral("MSVC 2013 deduces no return type: write it, or a trailing "
                                 "return type"));
}

// template <...> T name = ...; a variable template, C++14's.
void findVariableTemplate(TokenView& view, int i)
{
    // An explicit instantiation such as `template class Foo<int>;` has no parameter list and is
    // not looked at.
    if (!view.is(i + 1, "<"))
        return;
    static const QList<QByteArray> notVariables{
        "class", "struct", "union", "using", "friend", "template", "enum", "operator", "typedef"};
    // The last name seen before =, ; or { is the one declared: in `template <class T> T pi =
    // T(3);` it is pi.
    int previousIdentifier = -1;
    for (int j = view.closing(i + 1) + 1; j < view.size(); ++j) {
        const QByteArray t = view.text(j);
        // A parenthesis before any of those marks a function template, which is allowed.
        if (notVariables.contains(t) || t == "(" || t == "}")
            return;
        if (t == "<") {
            j = view.closing(j);
        } else if (view.isIdentifier(j)) {
            previousIdentifier = j;
        } else if (t == "=" || t == ";" || t == "{") {
            // In `template <class T> int Foo<T>::count = 0;` the name follows ::, so it is left
            // alone.
            if (previousIdentifier < 0 || view.is(previousIdentifier - 1, "::"))
                return; // a class template's static member, defined
            view.find(i, "template " + view.text(previousIdentifier),
                      QStringLiteral("MSVC 2013 has no variable templates: use a class "
                                     "template's static member"));
            return;
        }
    }
}

// ) : a(1), b{2} { ... }: braces in a constructor's member initializers
// (error C2797 from 2013 Update 3, a wrong initialisation before it).
void findBracedMemberInitializers(TokenView& view, int colon)
{
    // Findings are held back until the list has been read, because `) :` also occurs in a
    // conditional expression such as `a ? (b) : c;`. Each return below drops them.
    QList<int> braced;
    int j = colon + 1;
    while (j < view.size()) {
        if (view.is(j, "::"))
            ++j;
        int name = -1;
        // Keeps the last name of a qualified base, template arguments skipped, so `ns::Base<T>{1}`
        // is reported as Base.
        while (view.isIdentifier(j)) {
            name = j++;
            if (view.is(j, "<"))
                j = view.closing(j) + 1;
            if (!view.is(j, "::"))
                break;
            ++j;
        }
        if (name < 0)
            return;
        if (view.is(j, "{"))
            braced << name;
        else if (!view.is(j, "("))
            return;
        j = view.closing(j) + 1;
        // A pack of bases expands after its parentheses, as in `Bases(args)...`.
        if (view.is(j, "..."))
            ++j;
        // Right after a finished initializer a { can only be the constructor's body. In `) : a(1),
        // b{2} {` the first brace follows the name b, the second follows b's closing brace.
        if (view.is(j, "{"))
            break;
        if (!view.is(j, ","))
            return;
        ++j;
    }
    for (int name : braced)
        view.find(name, view.text(name) + "{",
                  QStringLiteral("MSVC 2013 takes no braces in a member initializer (C2797): "
                                 "use parentheses"));
}

} // namespace

void findRefusedDeclarations(TokenView& view)
{
    // Each check starts from the token at i and looks around it without moving i, so declarations
    // nested inside one already read are still visited.
    for (int i = 0; i < view.size(); ++i) {
        const QByteArray t = view.text(i);
        if (t == "using")
            findInheritingConstructor(view, i);
        else if (t == ")" && view.is(i + 1, ":"))
            findBracedMemberInitializers(view, i + 1);
        else if (t == "=")
            findDefaultedMove(view, i);
        else if (t == "sizeof")
            findMemberSizeof(view, i);
        else if (t == "auto")
            findDeducedReturnType(view, i);
        else if (t == "template")
            findVariableTemplate(view, i);
        if (t == ")")
            findRefQualifier(view, i);
    }
}
