// The MSVC 2013 language check on small sources: what it must name, where,
// and what it must leave alone (comments, literals, what MSVC 2013 takes).

#include "Msvc2013Language.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Holds a table that pairs each source snippet with the constructs the check must report, and one
// parameterised test that runs msvc2013Findings on a row and compares the reported constructs as
// an ordered list. A row with an empty list is an assertion too: nothing in its snippet may be
// reported. Many refused forms have a row of similar accepted forms beside them, so a rule that
// becomes too loose or too strict fails on one side. Positions are not in the table; a separate
// test checks line and column on a source whose comments and raw string span lines.
struct LanguageCase {
    const char* name;
    // Handed over as text and not compiled here, so a snippet may use undeclared names such as B
    // or QList.
    const char* source;
    // Repeats count: two inherited constructors need "using B::B" twice, though one is written
    // N::B<T>::B. Spacing inside a construct is normalised, so "decltype( auto )" is expected as
    // "decltype(auto)", and some entries are labels such as "generic lambda" instead of source
    // text.
    QList<QByteArray> constructs; // named, in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LanguageCase; without it a failing row would be printed as raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Conditions are judged with _MSC_VER at 1800, the value of MSVC 2013: "_MSC_VER >= 1900" drops
// its branch, while "_MSC_VER >= 1900 || X" keeps it, because X is unknown and might be true. For
// aggregates the member defaults decide: P with defaults is reported for both "p{1, 2}" and "q =
// {1, 2}", but the empty braces of "R r{}" are accepted.
const LanguageCase languageCases[] = {
    {"constexprVariable", "constexpr int size = 4;", {"constexpr"}},
    {"constexprFunction", "namespace {\nconstexpr unsigned f() { return 1; }\n}", {"constexpr"}},
    {"noexceptAndAlignment",
     "void f() noexcept;\nstruct alignas(8) S {};\nint a = alignof(S);",
     {"noexcept", "alignas", "alignof"}},
    {"threadLocal", "thread_local int counter;", {"thread_local"}},
    {"unicodeLiterals",
     R"(auto a = u8"x"; auto b = u"x"; auto c = U'x'; char16_t d;)",
     {"u8\"", "u\"", "U'", "char16_t"}},
    {"userDefinedLiterals",
     "long operator\"\" _km(unsigned long long);\nauto d = 12_km;\nauto s = \"x\"_s;",
     {"operator\"\"", "12_km", "_s"}},
    {"binaryAndSeparators", "int a = 0b1010; int b = 1'000'000;", {"0b1010", "1'000'000"}},
    {"inlineNamespaceAndDeducedDecltype",
     "inline namespace v1 {}\ndecltype( auto ) f();",
     {"inline namespace", "decltype(auto)"}},
    {"attributes", "[[noreturn]] void stop();", {"[["}},
    {"wordsInCommentsAndLiterals",
     "// constexpr noexcept\n/* thread_local\n alignas */\nconst char* s = \"constexpr u8\\\"\";\n"
     "char c = '\\'';\nconst char* r = R\"x(noexcept )\" constexpr)x\";",
     {}},
    {"whatMsvc2013Takes",
     "enum class E : unsigned { a = 0x1F, b = 1e+5 };\nauto l = L\"wide\";\n"
     "static_assert(sizeof(int) == 4, \"int\");\nstruct S { S() = default; int x = 1; };\n"
     "Q_DECL_CONSTEXPR int f() Q_DECL_NOEXCEPT;\nint v = 10ULL + 0x10u + 1.5f;",
     {}},
    {"namesThatContainAKeyword", "int my_constexpr = 0; int noexcepts; int alignof_x;", {}},
    // The rest of Microsoft's table of what MSVC 2013 lacks, each beside a
    // twin that it takes.
    {"inheritingConstructors",
     "struct D : B { using B::B; using N::B<T>::B; };",
     {"using B::B", "using B::B"}},
    {"usingDeclarations", "struct D : B { using B::size; using ::B; };", {}},
    {"refQualifiers",
     "struct S { int get() &; int take() const && { return 0; } void f() & = delete; };",
     {"&", "&&", "&"}},
    {"referencesThatAreNoQualifier",
     "struct S { int& get() const; S&& take(S&& s); };\nbool b = (x) && y;",
     {}},
    {"defaultedMoves",
     "struct S { S(S&&) = default; S& operator=(S&& other) = default; };",
     {"= default", "= default"}},
    {"defaultedCopiesAndDeletedMoves",
     "struct S { S() = default; S(const S&) = default; S& operator=(const S&) = default;\n"
     "~S() = default; S(S&&) = delete; void f(int, S&&) = delete; };",
     {}},
    {"unrestrictedUnion",
     "union U { QString text; std::vector<int> list; int number; };",
     {"QString", "std"}},
    {"plainUnion", "union U { QString* text; int number; std::size_t size; char bytes[4]; };", {}},
    {"memberSizeof", "int n = sizeof(Record::size);", {"sizeof(Record::size)"}},
    {"typeSizeof",
     "int n = sizeof(Record::Header) + sizeof(QString::size_type) + sizeof(std::size_t);",
     {}},
    {"func", "const char* name = __func__;", {"__func__"}},
    {"universalCharacterNames",
     R"(const char* e = "caf\u00e9"; wchar_t w = L'\U0001F600';)",
     {"\\u00e9", "\\U0001F600"}},
    {"escapesMsvc2013Takes",
     "const char* e = \"caf\\xc3\\xa9\\n\"; const char* r = R\"(\\u00e9)\";",
     {}},
    {"bracedMemberInitializers", "S::S(int v) : a{v}, b(2), c{} {}", {"a{", "c{"}},
    {"parenthesisedMemberInitializers",
     "S::S(int v) : Base(v), a(v), b() {}\nS::S() : S(0) {}\nint v = c ? f(a) : g(b);",
     {}},
    {"bracedMemberDefaults", "struct S { int a{1}; QList<int> b = {1, 2}; };", {"a{", "= {"}},
    {"memberDefaultsWithEquals",
     "struct S { int a = 1; QString b = QString(); void f() { int c{1}; QList<int> d = {1}; } };",
     {}},
    {"deducedReturnType",
     "auto twice(int x) { return 2 * x; }\nauto S::name() const;",
     {"auto", "auto"}},
    {"trailingReturnType",
     "auto twice(int x) -> int;\nauto n = twice(2);\nfor (auto x : list) {}",
     {}},
    {"genericLambda", "auto f = [](auto x) { return x; };", {"generic lambda"}},
    {"initCapture",
     "auto f = [n = 1] { return n; };\nauto g = [&r = v, this](int) {};",
     {"init-capture", "init-capture"}},
    {"cpp11Lambdas",
     "auto f = [=, &a, this](int x) mutable { return x; };\nauto g = [&] { return a[0]; };\n"
     "int* p = new int[4]; delete[] p;",
     {}},
    {"variableTemplate",
     "template <class T> T zero = T();\ntemplate <typename T> const T one;",
     {"template zero", "template one"}},
    {"templatesMsvc2013Takes",
     "template <typename... Args> void f(Args... args);\ntemplate <class T> using Ptr = T*;\n"
     "template <class T = int> struct S;\ntemplate <class T> T S<T>::value = T();",
     {}},
    {"aggregateWithMemberDefaults",
     "struct P { int x = 0; int y = 0; };\nP p{1, 2};\nP q = {1, 2};",
     {"P{", "P{"}},
    {"aggregatesMsvc2013Takes",
     "struct P { int x; int y; };\nP p{1, 2};\nstruct Q { Q(int v); int x = 0; };\nQ q{1};\n"
     "struct R { int x = 0; };\nR r{};",
     {}},
    {"otherCpp11Msvc2013Takes",
     "struct S { S() : S(0) {} explicit S(int); explicit operator bool() const;\n"
     "S(const S&) = delete; };\nQList<int> list{1, 2, 3};",
     {}},
    // What MSVC 2013 does not compile is not judged as its code.
    {"branchesOfOtherCompilers",
     "#if _MSC_VER >= 1900\nconstexpr int a = 1;\n#elif defined(_MSC_VER)\nint b;\n#else\n"
     "constexpr int c = 1;\n#endif\n#if !defined(_MSC_VER) || (_MSC_VER > 1800)\nnoexcept\n"
     "#endif\n#ifndef _MSC_VER\n#if X\n#else\nthread_local int d;\n#endif\n#endif",
     {}},
    {"branchesMsvc2013Compiles",
     "#if defined(Q_COMPILER_CONSTEXPR)\nconstexpr int a = 1;\n#endif\n#if _MSC_VER < 1900\n"
     "void f() noexcept;\n#endif\n#ifdef _MSC_VER\nthread_local int b;\n#else\nint c;\n#endif\n"
     "#if _MSC_VER >= 1900 || X\nalignas(4) int d;\n#endif",
     {"constexpr", "noexcept", "thread_local", "alignas"}},
    {"continuedAndCommentedConditions",
     "#if defined(_MSC_VER) && \\\n    _MSC_VER >= 1900 /* 2015 on */ // and\nconstexpr int a = "
     "1;\n"
     "#endif",
     {}},
};

// Adds no state; it exists to give TEST_P its parameter, and its name ties the test to the
// instantiation below.
class Msvc2013Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Msvc2013Language, NamesWhatMsvc2013Refuses)
{
    // Collected in the order the check returns them, so that order is part of what is tested.
    QList<QByteArray> constructs;
    for (const LanguageFinding& finding : msvc2013Findings(GetParam().source)) {
        constructs << finding.construct;
        // Each finding must explain itself, but the wording is left open so that it can change
        // without touching the table.
        EXPECT_FALSE(finding.reason.isEmpty());
    }
    // Comparing whole lists catches a missing, an extra, a repeated and a misplaced finding alike;
    // for noexceptAndAlignment only noexcept, alignas, alignof in that order passes.
    EXPECT_EQ(constructs, GetParam().constructs);
}

INSTANTIATE_TEST_SUITE_P(Sources, Msvc2013Language, ::testing::ValuesIn(languageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             // Becomes the end of the test's name, as in
                             // Sources/Msvc2013Language.NamesWhatMsvc2013Refuses/constexprVariable,
                             // so row names must be unique and hold only letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

// Where a finding is: its line and column, past comments and raw strings
// that span lines.
TEST(Msvc2013LanguageFindings, SayTheirLineAndColumn)
{
    const QList<LanguageFinding> findings = msvc2013Findings(
        "/* one\n two */\nconst char* r = R\"(a\nb)\";\n  // x \\\n  still a comment constexpr\n"
        "  constexpr int x = 1;\n");
    // Stops the test here on a wrong count, since first() needs a list that is not empty.
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.first().line, 7);
    // Columns count from 1: two spaces come before constexpr, which gives 3.
    EXPECT_EQ(findings.first().column, 3);
}

} // namespace
