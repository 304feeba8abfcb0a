// Stand-in for the closed TarnCfg library: simple answers of its own, plus
// the journal and scripting of TarnCfgControl.h.

#include "TarnCfgControl.h"
#include "TarnCfgJournal.h"

#include <QtGui/QColor>
#include <QtGui/QPainter>

using TarnCfgStandIn::pointerArgument;
using TarnCfgStandIn::record;

namespace {

QPixmap drawDefaultIcon()
{
    QPixmap icon(32, 32);
    // A new pixmap's pixels are uninitialised; without this the area outside the rounded square
    // would be undefined.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2e, 0x6d, 0xb4));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
    painter.setBrush(Qt::white);
    // Spans 10 to 22 both ways, so it is centred on 16, the middle of the icon.
    painter.drawEllipse(QRectF(10, 10, 12, 12));
    return icon;
}

} // namespace

extern "C" {

TARNCFG_QT_VALUES_IN_C

QString GetRemPluginID()
{
    // The returned answer is dropped: scripting false for this name does not change the string,
    // only setIdentity() does.
    record("GetRemPluginID", {});
    return TarnCfgStandIn::identity().pluginId;
}

QString GetRemShowName()
{
    record("GetRemShowName", {});
    return TarnCfgStandIn::identity().showName;
}

QString GetRemShowDescription()
{
    record("GetRemShowDescription", {});
    return TarnCfgStandIn::identity().description;
}

QPixmap GetRemShowIcon()
{
    record("GetRemShowIcon", {});
    const QPixmap* scripted = TarnCfgStandIn::scriptedIcon();
    // A null pointer means setIcon() has not been called since the start or the last reset().
    return scripted ? *scripted : drawDefaultIcon();
}

TARNCFG_QT_VALUES_IN_C_END

bool SetRemUserID(long userId)
{
    // QVariant has no constructor for long, so the cast picks the 64-bit one, which holds any
    // long.
    return record("SetRemUserID", {qlonglong(userId)});
}

bool SetRemLanguage(int language)
{
    return record("SetRemLanguage", {language});
}

bool SetRemTreePoint(void* tree)
{
    // Null is journalled as 0 and not refused here.
    return record("SetRemTreePoint", {pointerArgument(tree)});
}

bool SetRemParent(QWidget* parent)
{
    return record("SetRemParent", {pointerArgument(parent)});
}

bool SetRemExplainWnd(void* explainWnd)
{
    return record("SetRemExplainWnd", {pointerArgument(explainWnd)});
}

bool SetRemPluginParam(int kind, void* param, unsigned int size)
{
    // Only the address and size are recorded; the memory behind param is not read.
    return record("SetRemPluginParam", {kind, pointerArgument(param), size});
}

bool InitRemLibarary()
{
    return record("InitRemLibarary", {});
}

bool BeRemShow()
{
    return record("BeRemShow", {});
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): TarnCfg's exported signature
bool RemLocateToNode(QString node, int type)
{
    return record("RemLocateToNode", {node, type});
}

bool ShowRemView()
{
    return record("ShowRemView", {});
}

bool CanRemClose()
{
    return record("CanRemClose", {});
}

bool CloseRemStream()
{
    return record("CloseRemStream", {});
}

#if !defined(TARNCFG_STANDIN_LACKS_HideRemView)
// Defining the macro builds a library without this export, although TarnCfg.h still declares it.
bool HideRemView()
{
    return record("HideRemView", {});
}
#endif

void UninitRemLibarary()
{
    // Only journalled: the callback, icon and scripted answers stay until reset().
    record("UninitRemLibarary", {});
}

bool RemSetCallBack(RemCallBack callBack, void* context)
{
    // Stored before the answer is looked up, so a call scripted to return false still replaces the
    // callback, and null unregisters it.
    TarnCfgStandIn::registerCallBack(callBack);
    // A function pointer does not convert implicitly to const void*, so it is cast here instead of
    // going through pointerArgument().
    return record("RemSetCallBack",
                  {qulonglong(reinterpret_cast<quintptr>(callBack)), pointerArgument(context)});
}

} // extern "C"
