#ifndef REMCALLBACK_H
#define REMCALLBACK_H

#include <QtCore/qglobal.h>

// The host calls back with the standard-call convention on 32-bit Windows;
// everywhere else the platform has a single convention and that one applies.
#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
#define KELVO_REMCALLBACK_CONVENTION __stdcall
#else
#define KELVO_REMCALLBACK_CONVENTION
#endif

using RemCallBack = void(KELVO_REMCALLBACK_CONVENTION*)(void*, void*, long, int);

#endif // REMCALLBACK_H
