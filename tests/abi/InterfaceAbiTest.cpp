// Guards the binary contracts: with the host, each operation's exact member
// type and, where the compiler uses the Itanium C++ ABI, its virtual-table
// slot; with TarnCfg, each function's exact type. A moved, inserted, removed
// or retyped operation or function fails here.

#include "InterfaceContract.h"
#include "TarnCfgContract.h"
#include "TarnCfgRemPlugin.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace {

template <typename Signature>
using InterfaceMember = Signature Kelvo::IpluginInterfaceAPI::*;

// A signature is a type and cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KELVO_CHECK_MEMBER_TYPE(name, signature)                                                   \
    static_assert(std::is_same<decltype(&Kelvo::IpluginInterfaceAPI::name),                        \
                               InterfaceMember<signature>>::value,                                 \
                  #name " no longer has the signature the host was built with");
#define TARNCFG_CHECK_FUNCTION_TYPE(name, signature)                                               \
    static_assert(std::is_same<decltype(&::name), std::add_pointer<signature>::type>::value,       \
                  #name " no longer has the type TarnCfg exports it with");
// NOLINTEND(bugprone-macro-parentheses)
KELVO_INTERFACE_CONTRACT(KELVO_CHECK_MEMBER_TYPE)
TARNCFG_CONTRACT(TARNCFG_CHECK_FUNCTION_TYPE)
#undef KELVO_CHECK_MEMBER_TYPE
#undef TARNCFG_CHECK_FUNCTION_TYPE

// The host calls back with the standard-call convention on 32-bit Windows.
#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
using ContractCallBack = void(__stdcall*)(void*, void*, long, int);
#else
using ContractCallBack = void (*)(void*, void*, long, int);
#endif
static_assert(std::is_same<RemCallBack, ContractCallBack>::value,
              "RemCallBack no longer has the host's signature or calling convention");

// The widths the host was compiled with; `long` stays `long` in the
// declarations, so a 64-bit long (Linux) passes only here.
#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
static_assert(sizeof(long) == 4 && sizeof(int) == 4 && sizeof(unsigned int) == 4,
              "long, int and unsigned int are 32 bits on the host");
static_assert(sizeof(void*) == 4 && sizeof(RemCallBack) == 4, "pointers are 32 bits on the host");
static_assert(sizeof(bool) == 1, "bool is one byte on the host");
#endif

static_assert(std::is_abstract<Kelvo::IpluginInterfaceAPI>::value,
              "the interface must be abstract");
static_assert(std::has_virtual_destructor<Kelvo::IpluginInterfaceAPI>::value,
              "deleting through the interface must destroy the whole object");
static_assert(sizeof(Kelvo::IpluginInterfaceAPI) == sizeof(void*),
              "the interface holds nothing but its virtual-table pointer");
static_assert(std::is_class<Kelvo::tagRemPlayConfigIn>::value, "the play settings are a record");
static_assert(!std::is_abstract<TarnCfgRemPlugin>::value, "the plugin overrides every operation");
static_assert(std::is_base_of<QObject, TarnCfgRemPlugin>::value &&
                  std::is_base_of<Kelvo::IpluginInterfaceAPI, TarnCfgRemPlugin>::value,
              "the plugin is a QObject and an interface");

struct Operation {
    const char* name;
    std::ptrdiff_t slot; // -1 where the ABI does not let us read it
};

#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__i386__))
// Itanium ABI on x86: a pointer to a virtual member holds 1 + the byte offset
// of its slot in the virtual table.
template <typename Member>
std::ptrdiff_t virtualSlot(Member member)
{
    static_assert(sizeof(Member) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    if ((words[0] & 1) == 0)
        return -1; // not virtual
    return (words[0] - 1) / std::ptrdiff_t(sizeof(void*));
}
constexpr bool slotsReadable = true;
// The destructor comes first and takes two slots (complete and deleting).
constexpr std::ptrdiff_t firstOperationSlot = 2;
#else
template <typename Member>
std::ptrdiff_t virtualSlot(Member)
{
    return -1;
}
constexpr bool slotsReadable = false;
constexpr std::ptrdiff_t firstOperationSlot = 0;
#endif

const Operation operations[] = {
#define KELVO_OPERATION(name, signature)                                                           \
    {#name, virtualSlot(InterfaceMember<signature>(&Kelvo::IpluginInterfaceAPI::name))},
    KELVO_INTERFACE_CONTRACT(KELVO_OPERATION)
#undef KELVO_OPERATION
};
constexpr std::ptrdiff_t operationCount = sizeof operations / sizeof operations[0];

// A virtual function added by a class derived from the interface lands right
// after the interface's last one; its slot tells how long the table is.
class InterfaceWithOneMore : public Kelvo::IpluginInterfaceAPI {
public:
    virtual void probe() {}
};

TEST(InterfaceAbi, EveryOperationSitsInItsContractSlot)
{
    if (!slotsReadable)
        GTEST_SKIP() << "virtual-table slots are only readable under the Itanium ABI on x86";
    for (std::ptrdiff_t i = 0; i < operationCount; ++i)
        EXPECT_EQ(operations[i].slot, firstOperationSlot + i) << operations[i].name;
}

TEST(InterfaceAbi, TableEndsWithTheLastOperation)
{
    if (!slotsReadable)
        GTEST_SKIP() << "virtual-table slots are only readable under the Itanium ABI on x86";
    EXPECT_EQ(virtualSlot(&InterfaceWithOneMore::probe), firstOperationSlot + operationCount);
}

TEST(InterfaceAbi, InterfaceIdentifierIsTheHostsOne)
{
    EXPECT_STREQ(qobject_interface_iid<Kelvo::IpluginInterfaceAPI*>(),
                 "com.Kelvo.IpluginInterfaceAPI/4.0");
}

} // namespace
