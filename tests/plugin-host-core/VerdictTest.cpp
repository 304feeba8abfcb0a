// Problem names are what scripts and the loading child read back: each one
// is its own, and reads back as the problem it names.

#include "Verdict.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace pluginhost;

namespace {

const Problem everyProblem[] = {
#define PROBLEM(problem, name) Problem::problem,
#include "Problems.def"
#undef PROBLEM
};

TEST(ProblemNames, EachReadsBackAsItsProblem)
{
    QSet<QString> names;
    for (const Problem problem : everyProblem) {
        const QString name = problemName(problem);
        ASSERT_FALSE(name.isEmpty()) << "problem " << int(problem) << " has no name";
        EXPECT_FALSE(names.contains(name)) << qPrintable(name) << " names two problems";
        names.insert(name);
        EXPECT_EQ(problemFromName(name), problem) << qPrintable(name);
    }
}

// A name from a newer or broken child is a load that failed, never success.
TEST(ProblemNames, AnUnknownNameIsAFailedLoad)
{
    EXPECT_EQ(problemFromName(QStringLiteral("no-such-problem")), Problem::LoadFailed);
    EXPECT_EQ(problemFromName(QString()), Problem::LoadFailed);
}

} // namespace
