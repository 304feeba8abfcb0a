#ifndef KELVO_IPLUGININTERFACEAPI_H
#define KELVO_IPLUGININTERFACEAPI_H

// The host is compiled against this declaration and cannot be rebuilt: the
// order of the virtual functions and every signature below are binary
// contract. Append nothing in between, reorder nothing, and keep `long` as
// `long` (32 bits on the host).

#include "RemCallBack.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/qobject.h>
#include <QtGui/QPixmap>

QT_FORWARD_DECLARE_CLASS(QWidget)

namespace Kelvo {

// Play settings owned by the host. Plugins only pass the reference along; the
// `struct` keyword is part of SetPlayProperty's exported name on Windows.
struct tagRemPlayConfigIn {};

class IpluginInterfaceAPI {
public:
    IpluginInterfaceAPI() = default;
    virtual ~IpluginInterfaceAPI() = default;

    virtual QString GetPluginID() const = 0;
    virtual QString GetShowName() const = 0;
    virtual QString GetShowDescription() const = 0;
    virtual QPixmap GetShowIcon() const = 0;

    virtual bool SetUserID(long userId) = 0;
    virtual bool SetLanguage(int language) = 0;
    virtual bool SetTreePoint(void* tree) = 0;
    virtual bool SetParent(QWidget* parent) = 0;
    virtual bool SetExplainationWnd(void* explainWnd) = 0;
    virtual bool SetPlayProperty(const Kelvo::tagRemPlayConfigIn& config) = 0;
    virtual bool SetPluginParam(int kind, void* param, unsigned int size) = 0;

    virtual bool InitLibarary() = 0;
    virtual bool BeShow() = 0;
    virtual bool GetNodes(QMap<QString, QString>& nodes) = 0;
    virtual bool LocateToNode(QString node, int type) = 0;
    virtual bool ShowOnlyOneNode(QString node, int type) = 0;
    virtual bool ShowView() = 0;
    virtual bool CanClose() = 0;
    virtual bool CloseStream() = 0;
    virtual bool HideView() = 0;
    virtual void UninitLibarary() = 0;
    virtual bool RemSetTarnCallBack(RemCallBack callBack, void* context) = 0;
};

} // namespace Kelvo

#define KELVO_IPLUGININTERFACEAPI_IID "com.Kelvo.IpluginInterfaceAPI/4.0"
Q_DECLARE_INTERFACE(Kelvo::IpluginInterfaceAPI, KELVO_IPLUGININTERFACEAPI_IID)

#endif // KELVO_IPLUGININTERFACEAPI_H
