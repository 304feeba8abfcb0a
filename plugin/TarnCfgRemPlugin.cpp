#include "TarnCfgRemPlugin.h"

#include "TarnCfg.h"

// Constructing and destroying touch nothing in TarnCfg: releasing the
// library is UninitLibarary's work alone.
TarnCfgRemPlugin::TarnCfgRemPlugin()
    : QObject(nullptr)
{
}

TarnCfgRemPlugin::~TarnCfgRemPlugin() = default;

// Results are returned straight from the call so that TarnCfg's string or
// pixmap becomes the host's without a copy.
QString TarnCfgRemPlugin::GetPluginID() const
{
    return GetRemPluginID();
}

QString TarnCfgRemPlugin::GetShowName() const
{
    return GetRemShowName();
}

QString TarnCfgRemPlugin::GetShowDescription() const
{
    return GetRemShowDescription();
}

QPixmap TarnCfgRemPlugin::GetShowIcon() const
{
    return GetRemShowIcon();
}

bool TarnCfgRemPlugin::SetUserID(long userId)
{
    return SetRemUserID(userId);
}

bool TarnCfgRemPlugin::SetLanguage(int language)
{
    return SetRemLanguage(language);
}

bool TarnCfgRemPlugin::SetTreePoint(void* tree)
{
    return tree != nullptr && SetRemTreePoint(tree);
}

// The widget is only passed on: the plugin does not become its QObject parent.
bool TarnCfgRemPlugin::SetParent(QWidget* parent)
{
    return parent != nullptr && SetRemParent(parent);
}

bool TarnCfgRemPlugin::SetExplainationWnd(void* explainWnd)
{
    return explainWnd != nullptr && SetRemExplainWnd(explainWnd);
}

// Answered at once without TarnCfg; the record is not read.
bool TarnCfgRemPlugin::SetPlayProperty(const Kelvo::tagRemPlayConfigIn& /*config*/)
{
    return true;
}

// Only the pointer is checked; both integers are TarnCfg's to judge.
bool TarnCfgRemPlugin::SetPluginParam(int kind, void* param, unsigned int size)
{
    return param != nullptr && SetRemPluginParam(kind, param, size);
}

bool TarnCfgRemPlugin::InitLibarary()
{
    return InitRemLibarary();
}

bool TarnCfgRemPlugin::BeShow()
{
    return BeRemShow();
}

// Answered at once without TarnCfg; the host's map is left exactly as it came.
bool TarnCfgRemPlugin::GetNodes(QMap<QString, QString>& /*nodes*/)
{
    return true;
}

// TarnCfg receives its own copy of the node name and releases it; ours is
// released only after the call has returned.
bool TarnCfgRemPlugin::LocateToNode(QString node, int type)
{
    return RemLocateToNode(node, type);
}

// Answered at once without TarnCfg.
bool TarnCfgRemPlugin::ShowOnlyOneNode(QString /*node*/, int /*type*/)
{
    return true;
}

bool TarnCfgRemPlugin::ShowView()
{
    return ShowRemView();
}

bool TarnCfgRemPlugin::CanClose()
{
    return CanRemClose();
}

bool TarnCfgRemPlugin::CloseStream()
{
    return CloseRemStream();
}

bool TarnCfgRemPlugin::HideView()
{
    return HideRemView();
}

void TarnCfgRemPlugin::UninitLibarary()
{
    UninitRemLibarary();
}

// The context pointer is what TarnCfg hands back to the callback, so it is the
// one that must be there; a null callback is TarnCfg's to judge.
bool TarnCfgRemPlugin::RemSetTarnCallBack(RemCallBack callBack, void* context)
{
    return context != nullptr && RemSetCallBack(callBack, context);
}
