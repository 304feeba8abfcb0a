/*
 * Pairs each free function's name with its type in a list that the includer expands with a macro
 * of its own. Since name and type travel together, one expansion can check a declaration and
 * another can turn the name into a string for lookup, without a second list to keep in step.
 */
#ifndef TARNCFGCONTRACT_H
#define TARNCFGCONTRACT_H

// The TarnCfg functions the plugin binds to by name, with the exact types the
// closed library exports them with. The frozen copy the declarations are held
// to.

#include "TarnCfg.h"

// These are plain function types with no const qualifier, so a pointer to one is formed directly,
// as in bool (*)(long). FN must bring its own separators. The types have to match exactly: long
// and int stay distinct even on platforms where both have 32 bits, and a lookup by name alone
// can't reveal a wrong parameter type.
#define TARNCFG_CONTRACT(FN)                                                                       \
    FN(GetRemPluginID, QString())                                                                  \
    FN(GetRemShowName, QString())                                                                  \
    FN(GetRemShowDescription, QString())                                                           \
    FN(GetRemShowIcon, QPixmap())                                                                  \
    FN(SetRemUserID, bool(long))                                                                   \
    FN(SetRemLanguage, bool(int))                                                                  \
    FN(SetRemTreePoint, bool(void*))                                                               \
    FN(SetRemParent, bool(QWidget*))                                                               \
    FN(SetRemExplainWnd, bool(void*))                                                              \
    FN(SetRemPluginParam, bool(int, void*, unsigned int))                                          \
    FN(InitRemLibarary, bool())                                                                    \
    FN(BeRemShow, bool())                                                                          \
    FN(RemLocateToNode, bool(QString, int))                                                        \
    FN(ShowRemView, bool())                                                                        \
    FN(CanRemClose, bool())                                                                        \
    FN(CloseRemStream, bool())                                                                     \
    FN(HideRemView, bool())                                                                        \
    FN(UninitRemLibarary, void())                                                                  \
    FN(RemSetCallBack, bool(RemCallBack, void*))

#endif // TARNCFGCONTRACT_H
