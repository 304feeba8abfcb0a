#ifndef TARNCFGREMPLUGIN_H
#define TARNCFGREMPLUGIN_H

#include "IpluginInterfaceAPI.h"
#include "TarnCfgRemPluginExport.h"

#include <QtCore/QObject>

// The class head names the interface by its short name: moc answers
// qt_metacast with the base's name exactly as written here, and the host
// asks for "IpluginInterfaceAPI".
using Kelvo::IpluginInterfaceAPI;

// Hands every request of the host to the TarnCfg library and its answer back
// unchanged. It keeps no state: TarnCfg holds whatever state there is.
class TARNCFGREMPLUGIN_EXPORT TarnCfgRemPlugin : public QObject, public IpluginInterfaceAPI {
    Q_OBJECT
    Q_INTERFACES(Kelvo::IpluginInterfaceAPI)
    Q_DISABLE_COPY(TarnCfgRemPlugin)

public:
    TarnCfgRemPlugin();
    ~TarnCfgRemPlugin() override;

    QString GetPluginID() const override;
    QString GetShowName() const override;
    QString GetShowDescription() const override;
    QPixmap GetShowIcon() const override;

    bool SetUserID(long userId) override;
    bool SetLanguage(int language) override;
    bool SetTreePoint(void* tree) override;
    bool SetParent(QWidget* parent) override;
    bool SetExplainationWnd(void* explainWnd) override;
    bool SetPlayProperty(const Kelvo::tagRemPlayConfigIn& config) override;
    bool SetPluginParam(int kind, void* param, unsigned int size) override;

    bool InitLibarary() override;
    bool BeShow() override;
    bool GetNodes(QMap<QString, QString>& nodes) override;
    bool LocateToNode(QString node, int type) override;
    bool ShowOnlyOneNode(QString node, int type) override;
    bool ShowView() override;
    bool CanClose() override;
    bool CloseStream() override;
    bool HideView() override;
    void UninitLibarary() override;
    bool RemSetTarnCallBack(RemCallBack callBack, void* context) override;
};

#endif // TARNCFGREMPLUGIN_H
