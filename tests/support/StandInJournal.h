#ifndef STANDINJOURNAL_H
#define STANDINJOURNAL_H

// Test helpers around the stand-in's journal: strict comparison (the type of
// each argument counts, not only its value), readable failure output, and a
// fixture that starts every test from a clean stand-in.

#include "TarnCfgControl.h"

#include <gtest/gtest.h>

#include <ostream>

namespace TarnCfgStandIn {

inline bool operator==(const Call& a, const Call& b)
{
    if (a.function != b.function || a.arguments.size() != b.arguments.size())
        return false;
    for (int i = 0; i < a.arguments.size(); ++i) {
        const QVariant& x = a.arguments.at(i);
        const QVariant& y = b.arguments.at(i);
        if (x.userType() != y.userType() || x != y)
            return false;
    }
    return true;
}

inline void PrintTo(const Call& call, std::ostream* os)
{
    *os << qPrintable(call.function) << '(';
    for (int i = 0; i < call.arguments.size(); ++i) {
        const QVariant& argument = call.arguments.at(i);
        *os << (i ? ", " : "") << argument.typeName() << ' ' << qPrintable(argument.toString());
    }
    *os << ')';
}

} // namespace TarnCfgStandIn

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override { TarnCfgStandIn::reset(); }
    void TearDown() override { TarnCfgStandIn::reset(); }
};

#endif // STANDINJOURNAL_H
