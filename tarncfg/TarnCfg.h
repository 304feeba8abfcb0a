#ifndef TARNCFG_H
#define TARNCFG_H

// The functions exported by the TarnCfg library. They are bound by their
// plain C names (no type information in the symbol) and use the platform's
// default calling convention for plain functions.

#include "RemCallBack.h"

#include <QtCore/QString>
#include <QtCore/qglobal.h>
#include <QtGui/QPixmap>

QT_FORWARD_DECLARE_CLASS(QWidget)

// TARNCFG_BUILDING is defined only while TarnCfg itself is compiled.
#if defined(TARNCFG_BUILDING)
#define TARNCFG_API Q_DECL_EXPORT
#else
#define TARNCFG_API Q_DECL_IMPORT
#endif

// C linkage with Qt value types is deliberate: the names must stay plain.
// MSVC (C4190) and clang warn of it wherever such a function is declared or
// defined; these two go around each of those places.
#if defined(_MSC_VER)
#define TARNCFG_MSVC_QT_VALUES_IN_C __pragma(warning(push)) __pragma(warning(disable : 4190))
#define TARNCFG_MSVC_QT_VALUES_IN_C_END __pragma(warning(pop))
#else
#define TARNCFG_MSVC_QT_VALUES_IN_C
#define TARNCFG_MSVC_QT_VALUES_IN_C_END
#endif
#if defined(__clang__)
// _Pragma takes one string literal, which clang-format would split.
// clang-format off
#define TARNCFG_CLANG_QT_VALUES_IN_C \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wreturn-type-c-linkage\"")
// clang-format on
#define TARNCFG_CLANG_QT_VALUES_IN_C_END _Pragma("clang diagnostic pop")
#else
#define TARNCFG_CLANG_QT_VALUES_IN_C
#define TARNCFG_CLANG_QT_VALUES_IN_C_END
#endif
#define TARNCFG_QT_VALUES_IN_C TARNCFG_MSVC_QT_VALUES_IN_C TARNCFG_CLANG_QT_VALUES_IN_C
#define TARNCFG_QT_VALUES_IN_C_END TARNCFG_CLANG_QT_VALUES_IN_C_END TARNCFG_MSVC_QT_VALUES_IN_C_END

TARNCFG_QT_VALUES_IN_C
extern "C" {

TARNCFG_API QString GetRemPluginID();
TARNCFG_API QString GetRemShowName();
TARNCFG_API QString GetRemShowDescription();
TARNCFG_API QPixmap GetRemShowIcon();
TARNCFG_API bool SetRemUserID(long userId);
TARNCFG_API bool SetRemLanguage(int language);
TARNCFG_API bool SetRemTreePoint(void* tree);
TARNCFG_API bool SetRemParent(QWidget* parent);
TARNCFG_API bool SetRemExplainWnd(void* explainWnd);
TARNCFG_API bool SetRemPluginParam(int kind, void* param, unsigned int size);
TARNCFG_API bool InitRemLibarary();
TARNCFG_API bool BeRemShow();
TARNCFG_API bool RemLocateToNode(QString node, int type);
TARNCFG_API bool ShowRemView();
TARNCFG_API bool CanRemClose();
TARNCFG_API bool CloseRemStream();
TARNCFG_API bool HideRemView();
TARNCFG_API void UninitRemLibarary();
TARNCFG_API bool RemSetCallBack(RemCallBack callBack, void* context);

} // extern "C"
TARNCFG_QT_VALUES_IN_C_END

#endif // TARNCFG_H
