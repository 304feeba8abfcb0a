/*
 * Lists operations as pairs of name and function type for a macro the includer supplies, so one
 * list can be expanded into different checks or tables. It generates nothing until
 * KELVO_INTERFACE_CONTRACT is invoked with such a macro. The included header has to provide the
 * types the entries mention.
 */
#ifndef INTERFACECONTRACT_H
#define INTERFACECONTRACT_H

// The host's interface as the host was compiled against it: every operation
// with its exact member type, in virtual-table order. This is the frozen copy
// the tests hold the header to; it changes only if the host changes.

#include "IpluginInterfaceAPI.h"

// Entries have no separator between them, so OP must supply its own semicolon or comma. Commas
// inside a signature are shielded by its parentheses: bool(QString, int) is one macro argument.
// The first four types end in const, which is valid for forming a pointer to member but not a
// plain function pointer. An expansion that numbers the entries takes its positions from this
// order, GetPluginID being 0, so an entry moved or inserted shifts those after it.
#define KELVO_INTERFACE_CONTRACT(OP)                                                               \
    OP(GetPluginID, QString() const)                                                               \
    OP(GetShowName, QString() const)                                                               \
    OP(GetShowDescription, QString() const)                                                        \
    OP(GetShowIcon, QPixmap() const)                                                               \
    OP(SetUserID, bool(long))                                                                      \
    OP(SetLanguage, bool(int))                                                                     \
    OP(SetTreePoint, bool(void*))                                                                  \
    OP(SetParent, bool(QWidget*))                                                                  \
    OP(SetExplainationWnd, bool(void*))                                                            \
    OP(SetPlayProperty, bool(const Kelvo::tagRemPlayConfigIn&))                                    \
    OP(SetPluginParam, bool(int, void*, unsigned int))                                             \
    OP(InitLibarary, bool())                                                                       \
    OP(BeShow, bool())                                                                             \
    OP(GetNodes, bool(QMap<QString, QString>&))                                                    \
    OP(LocateToNode, bool(QString, int))                                                           \
    OP(ShowOnlyOneNode, bool(QString, int))                                                        \
    OP(ShowView, bool())                                                                           \
    OP(CanClose, bool())                                                                           \
    OP(CloseStream, bool())                                                                        \
    OP(HideView, bool())                                                                           \
    OP(UninitLibarary, void())                                                                     \
    OP(RemSetTarnCallBack, bool(RemCallBack, void*))

#endif // INTERFACECONTRACT_H
