// The MSVC 2013 language check on small sources: what it must name, where,
// and what it must leave alone (comments, literals, what MSVC 2013 takes).

#include "Msvc2013Language.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct LanguageCase {
    const char* name;
    const char* source;
    QList<QByteArray> constructs; // named, in order
};

void PrintTo(const LanguageCase& c, std::ostream* os)
{
    *os << c.name;
}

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
};

class Msvc2013Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Msvc2013Language, NamesWhatMsvc2013Refuses)
{
    QList<QByteArray> constructs;
    for (const LanguageFinding& finding : msvc2013Findings(GetParam().source)) {
        constructs << finding.construct;
        EXPECT_FALSE(finding.reason.isEmpty());
    }
    EXPECT_EQ(constructs, GetParam().constructs);
}

INSTANTIATE_TEST_SUITE_P(Sources, Msvc2013Language, ::testing::ValuesIn(languageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.name);
                         });

// Where a finding is: its line and column, past comments and raw strings
// that span lines.
TEST(Msvc2013LanguageFindings, SayTheirLineAndColumn)
{
    const QList<LanguageFinding> findings = msvc2013Findings(
        "/* one\n two */\nconst char* r = R\"(a\nb)\";\n  // x \\\n  still a comment constexpr\n"
        "  constexpr int x = 1;\n");
    ASSERT_EQ(findings.size(), 1);
    EXPECT_EQ(findings.first().line, 7);
    EXPECT_EQ(findings.first().column, 3);
}

} // namespace
