/*
 * Settles what this program is, in the ELF and PE formats' machine numbers. For the machines and
 * the platform the preprocessor keeps one branch each, so a 32-bit build on a 64-bit system
 * answers as 32-bit, and the platform's text is made from the same numbers.
 */
#include "ThisProcess.h"

#include "ElfFormat.h"
#include "PeFormat.h"

namespace pluginhost {

quint16 ownElfMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return elf::emX86_64;
#elif defined(Q_PROCESSOR_X86_32)
    return elf::em386;
#elif defined(Q_PROCESSOR_ARM_64)
    return elf::emAarch64;
#elif defined(Q_PROCESSOR_ARM)
    return elf::emArm;
#else
    return 0;
#endif
}

int ownWordSize()
{
    // 8-byte pointers give 64, 4-byte ones 32.
    return int(sizeof(void*) * 8);
}

quint16 ownPeMachine()
{
#if defined(Q_PROCESSOR_X86_64)
    return pe::machineAmd64;
#elif defined(Q_PROCESSOR_X86_32)
    return pe::machineI386;
#elif defined(Q_PROCESSOR_ARM_64)
    return pe::machineArm64;
#elif defined(Q_PROCESSOR_ARM)
    return pe::machineArmNt;
#else
    return 0;
#endif
}

QString thisPlatformText()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("%1 Windows").arg(pe::machineName(ownPeMachine()));
#elif defined(Q_OS_LINUX)
    return QStringLiteral("%1 Linux").arg(elf::machineName(ownElfMachine(), ownWordSize()));
#elif defined(Q_OF_ELF)
    // Linux defines Q_OF_ELF too, so its own test has to come first.
    return QStringLiteral("%1 Unix").arg(elf::machineName(ownElfMachine(), ownWordSize()));
#else
    return QStringLiteral("this platform");
#endif
}

} // namespace pluginhost
