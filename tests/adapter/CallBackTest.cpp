// The host's callback as TarnCfg calls it back: handed through the plugin
// unchanged, then called with four arguments. The host declares it with the
// standard-call convention on 32-bit Windows whatever our header says; a
// mismatch shows there as shifted arguments or a stack left unbalanced.

#include "StandInJournal.h"
#include "TarnCfgRemPlugin.h"

#include <gtest/gtest.h>

namespace {

#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
#define HOST_CALLBACK_CONVENTION __stdcall
#else
#define HOST_CALLBACK_CONVENTION
#endif

struct Received {
    int calls = 0;
    void* first = nullptr;
    void* second = nullptr;
    long third = 0;
    int fourth = 0;
};
Received received;

// As the host's own code declares it.
void HOST_CALLBACK_CONVENTION hostCallBack(void* first, void* second, long third, int fourth)
{
    ++received.calls;
    received.first = first;
    received.second = second;
    received.third = third;
    received.fourth = fourth;
}

// Same type where the header is right; the cast keeps the test building,
// and failing at run time, where it is not.
RemCallBack hostCallBackPointer()
{
    return reinterpret_cast<RemCallBack>(&hostCallBack);
}

class CallBack : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        received = Received();
    }
    TarnCfgRemPlugin plugin;
    int context = 0;
};

TEST_F(CallBack, ReachesTheHostWithAllFourArgumentsAndABalancedStack)
{
    ASSERT_TRUE(plugin.RemSetTarnCallBack(hostCallBackPointer(), &context));

    int first = 0;
    int second = 0;
    const struct {
        long third;
        int fourth;
    } cases[] = {{-123456789L, 0x7fffffff}, {0L, -1}, {2147483647L, 0}};
    for (const auto& c : cases) {
        received = Received();
        const TarnCfgStandIn::CallBackOutcome outcome =
            TarnCfgStandIn::invokeCallBack(&first, &second, c.third, c.fourth);
        ASSERT_TRUE(outcome.called);
        EXPECT_EQ(received.calls, 1);
        EXPECT_EQ(received.first, &first);
        EXPECT_EQ(received.second, &second);
        EXPECT_EQ(received.third, c.third);
        EXPECT_EQ(received.fourth, c.fourth);
        if (outcome.stackMeasured) {
            EXPECT_EQ(outcome.stackDrift, 0) << "the callee popped the wrong number of bytes";
        }
    }
}

TEST_F(CallBack, NotCalledByThePluginItself)
{
    ASSERT_TRUE(plugin.RemSetTarnCallBack(hostCallBackPointer(), &context));
    EXPECT_TRUE(plugin.InitLibarary());
    EXPECT_TRUE(plugin.ShowView());
    plugin.UninitLibarary();
    EXPECT_EQ(received.calls, 0);
}

} // namespace
