// What MSVC 2013 refuses in the bodies of classes and unions, and in
// aggregates: braces in a member's default (C2797), members of class type
// in a union (C++11's unrestricted unions), and the brace initialisation of
// a class whose members have defaults (C++14's aggregates). A class is
// known by its definition in the same source.

#include "TokenView.h"

#include <QtCore/QList>
#include <QtCore/QSet>

namespace {

enum class Scope { Other, Class, Union, Enum };

bool isAccessSpecifier(const TokenView& view, int i)
{
    static const QList<QByteArray> words{"public", "protected", "private", "signals",
                                         "slots",  "Q_SIGNALS", "Q_SLOTS"};
    return words.contains(view.text(i)) && (view.is(i + 1, ":") || view.is(i + 2, ":"));
}

// Where the declaration that reaches `at` begins: after the last ;, { or }
// or access specifier, brackets skipped.
int declarationStart(const TokenView& view, int at, int floor)
{
    for (int j = at - 1; j > floor; --j) {
        const QByteArray t = view.text(j);
        if (t == ";" || t == "{" || t == "}")
            return j + 1;
        if (t == ":" && j > 0 && isAccessSpecifier(view, j - 1))
            return j + 1;
        if (t == ":" && j > 1 && isAccessSpecifier(view, j - 2))
            return j + 1;
        if (t == ")" || t == "]") {
            for (int k = j - 1; k > floor; --k) {
                if (view.closing(k) == j) {
                    j = k;
                    break;
                }
            }
        }
    }
    return floor + 1;
}

// What a { at `open` opens, from the declaration before it.
Scope scopeOpened(const TokenView& view, int open)
{
    const int start = declarationStart(view, open, -1);
    Scope scope = Scope::Other;
    for (int j = start; j < open; ++j) {
        const QByteArray t = view.text(j);
        if (t == "(" || t == "=")
            return Scope::Other;
        if (t == "<")
            j = view.closing(j);
        else if (t == "enum")
            return Scope::Enum;
        else if (t == "union" && scope == Scope::Other)
            scope = Scope::Union;
        else if ((t == "class" || t == "struct") && scope == Scope::Other)
            scope = Scope::Class;
    }
    return scope;
}

// The class's name: the last name of its head before a base list or the body.
QByteArray className(const TokenView& view, int open)
{
    QByteArray name;
    for (int j = declarationStart(view, open, -1); j < open; ++j) {
        if (view.is(j, ":"))
            break;
        if (view.is(j, "<"))
            j = view.closing(j);
        else if (view.isIdentifier(j) && !view.is(j, "final") && !view.is(j, "class") &&
                 !view.is(j, "struct") && !view.is(j, "union"))
            name = view.text(j);
    }
    return name;
}

// A member declaration at the body's top level: its tokens [from, to),
// a function's body included.
struct Member {
    int from = 0;
    int to = 0;
};

// Whether [from, to) holds a parameter list at its top level before any =:
// a member function (or a macro's arguments).
bool hasParameters(const TokenView& view, int from, int to)
{
    for (int j = from; j < to; ++j) {
        if (view.is(j, "="))
            return false;
        if (view.is(j, "("))
            return true;
        if (view.is(j, "<") || view.is(j, "["))
            j = view.closing(j);
    }
    return false;
}

QList<Member> membersOf(const TokenView& view, int open)
{
    QList<Member> members;
    const int close = view.closing(open);
    int from = open + 1;
    for (int j = open + 1; j < close; ++j) {
        if (isAccessSpecifier(view, j)) {
            while (j < close && !view.is(j, ":"))
                ++j;
            from = j + 1;
        } else if (view.is(j, "(") || view.is(j, "[") || view.is(j, "<")) {
            j = view.closing(j);
        } else if (view.is(j, "{")) {
            const bool functionBody = hasParameters(view, from, j);
            j = view.closing(j);
            if (functionBody) {
                members.append({from, j + 1});
                from = j + 1;
            }
        } else if (view.is(j, ";")) {
            if (j > from)
                members.append({from, j});
            from = j + 1;
        }
    }
    return members;
}

// Whether the data member's type is a class with a constructor, as far as
// the text tells: Qt's classes (Q and a capital), the standard library's
// (std::, but not its integer types), or a template's; never a pointer or
// a reference to one.
bool hasClassType(const TokenView& view, const Member& member)
{
    bool classType = false;
    for (int j = member.from; j < member.to; ++j) {
        const QByteArray t = view.text(j);
        if (t == "*" || t == "&" || t == "&&")
            return false;
        if (t == "=" || t == "{" || t == "[" || t == ":")
            break;
        if (t == "<") {
            classType = true;
            j = view.closing(j);
        } else {
            const bool standard =
                t == "std" && view.is(j + 1, "::") && !view.text(j + 2).endsWith("_t");
            const bool qt = t.size() > 1 && t.at(0) == 'Q' && t.at(1) >= 'A' && t.at(1) <= 'Z';
            classType = classType || standard || qt;
        }
    }
    return classType;
}

struct ClassBody {
    QByteArray name;
    bool memberDefaults = false;
    bool constructor = false;
};

ClassBody readBody(TokenView& view, int open, Scope scope)
{
    static const QList<QByteArray> notData{"static",   "typedef", "using",  "friend", "enum",
                                           "template", "class",   "struct", "union"};
    ClassBody body;
    body.name = className(view, open);
    for (const Member& member : membersOf(view, open)) {
        if (notData.contains(view.text(member.from)))
            continue;
        if (hasParameters(view, member.from, member.to)) {
            for (int j = member.from; j < member.to && !view.is(j, "("); ++j) {
                if (view.text(j) == body.name && !view.is(j - 1, "~"))
                    body.constructor = true;
            }
            continue;
        }
        for (int j = member.from; j < member.to; ++j) {
            if (view.is(j, "<") || view.is(j, "[")) {
                j = view.closing(j);
            } else if (view.is(j, "=")) {
                body.memberDefaults = true;
                if (view.is(j + 1, "{"))
                    view.find(j + 1, "= {",
                              QStringLiteral("MSVC 2013 takes no braces in a member's default "
                                             "(C2797): use ="));
                break;
            } else if (view.is(j, "{")) {
                body.memberDefaults = true;
                view.find(j - 1, view.text(j - 1) + "{",
                          QStringLiteral("MSVC 2013 takes no braces in a member's default "
                                         "(C2797): use ="));
                break;
            }
        }
        if (scope == Scope::Union && hasClassType(view, member))
            view.find(member.from, view.text(member.from),
                      QStringLiteral("MSVC 2013 has no unrestricted unions: a member with a "
                                     "constructor cannot be in a union; hold a pointer"));
    }
    return body;
}

// Name{...}, Name x{...} and Name x = {...} of a class whose members have
// defaults and which has no constructor: an aggregate only from C++14.
void findAggregateInitialisations(TokenView& view, const QSet<QByteArray>& aggregates)
{
    static const QList<QByteArray> classKeys{"class", "struct", "union"};
    for (int i = 0; i < view.size(); ++i) {
        if (!view.isIdentifier(i) || !aggregates.contains(view.text(i)) ||
            classKeys.contains(view.text(i - 1)))
            continue;
        int brace = i + 1;
        if (view.isIdentifier(brace))
            ++brace;
        if (brace > i + 1 && view.is(brace, "="))
            ++brace;
        if (view.is(brace, "{") && !view.is(brace + 1, "}"))
            view.find(i, view.text(i) + "{",
                      QStringLiteral("MSVC 2013 takes no braces for a class whose members have "
                                     "defaults (an aggregate only from C++14): give it a "
                                     "constructor"));
    }
}

} // namespace

void findRefusedClassMembers(TokenView& view)
{
    QSet<QByteArray> aggregates;
    for (int i = 0; i < view.size(); ++i) {
        if (!view.is(i, "{"))
            continue;
        const Scope scope = scopeOpened(view, i);
        if (scope != Scope::Class && scope != Scope::Union)
            continue;
        const ClassBody body = readBody(view, i, scope);
        if (body.memberDefaults && !body.constructor && !body.name.isEmpty())
            aggregates.insert(body.name);
    }
    findAggregateInitialisations(view, aggregates);
}
