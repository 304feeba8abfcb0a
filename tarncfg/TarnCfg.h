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

#if defined(_MSC_VER)
// C linkage with Qt value types is deliberate: the names must stay plain.
#pragma warning(push)
#pragma warning(disable : 4190)
#endif
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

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

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#if defined(_MSC_VER)
#pragma warning(pop)
#endif

#endif // TARNCFG_H
