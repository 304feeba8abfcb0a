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
//
// Each operation calls the TarnCfg function named beside it, with the host's
// arguments in the host's order, and returns its answer, except that
//   - five refuse a null pointer with false and call nothing: SetTreePoint,
//     SetParent, SetExplainationWnd, SetPluginParam (its void*) and
//     RemSetTarnCallBack (the void* that goes with the callback; a null
//     callback is passed on);
//   - three answer true at once and call nothing: SetPlayProperty (the record
//     is not read), GetNodes (the map is left as it came), ShowOnlyOneNode.
// Constructing and destroying the object call nothing in TarnCfg.
#if defined(_MSC_VER)
// C4275, an exported class with a base that is not: the interface is
// header-only by contract and has nothing to export.
#pragma warning(push)
#pragma warning(disable : 4275)
#endif
class TARNCFGREMPLUGIN_EXPORT TarnCfgRemPlugin : public QObject, public IpluginInterfaceAPI {
    Q_OBJECT
    Q_INTERFACES(Kelvo::IpluginInterfaceAPI)
    Q_DISABLE_COPY(TarnCfgRemPlugin)

public:
    TarnCfgRemPlugin();
    ~TarnCfgRemPlugin() override;

    QString GetPluginID() const override;        // GetRemPluginID
    QString GetShowName() const override;        // GetRemShowName
    QString GetShowDescription() const override; // GetRemShowDescription
    QPixmap GetShowIcon() const override;        // GetRemShowIcon

    bool SetUserID(long userId) override;               // SetRemUserID
    bool SetLanguage(int language) override;            // SetRemLanguage
    bool SetTreePoint(void* tree) override;             // null: false; SetRemTreePoint
    bool SetParent(QWidget* parent) override;           // null: false; SetRemParent
    bool SetExplainationWnd(void* explainWnd) override; // null: false; SetRemExplainWnd
    bool SetPlayProperty(const Kelvo::tagRemPlayConfigIn& config) override; // true at once
    bool SetPluginParam(int kind, void* param,
                        unsigned int size) override; // null param: false; SetRemPluginParam

    bool InitLibarary() override;                          // InitRemLibarary
    bool BeShow() override;                                // BeRemShow
    bool GetNodes(QMap<QString, QString>& nodes) override; // true at once
    bool LocateToNode(QString node, int type) override;    // RemLocateToNode, with a copy of node
    bool ShowOnlyOneNode(QString node, int type) override; // true at once
    bool ShowView() override;                              // ShowRemView
    bool CanClose() override;                              // CanRemClose
    bool CloseStream() override;                           // CloseRemStream
    bool HideView() override;                              // HideRemView
    void UninitLibarary() override;                        // UninitRemLibarary
    bool RemSetTarnCallBack(RemCallBack callBack,
                            void* context) override; // null context: false; RemSetCallBack
};
#if defined(_MSC_VER)
#pragma warning(pop)
#endif

#endif // TARNCFGREMPLUGIN_H
