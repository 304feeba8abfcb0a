// TarnCfg with trivial answers, for measuring what the adapter itself costs:
// each function returns at once, so the time left is the call's.

#include "TarnCfg.h"

extern "C" {

TARNCFG_QT_VALUES_IN_C

QString GetRemPluginID()
{
    static const QString id = QStringLiteral("TarnCfgRem");
    return id;
}

QString GetRemShowName()
{
    static const QString name = QStringLiteral("Tarn configuration");
    return name;
}

QString GetRemShowDescription()
{
    static const QString description = QStringLiteral("Trivial TarnCfg for benchmarks");
    return description;
}

QPixmap GetRemShowIcon()
{
    return QPixmap();
}

TARNCFG_QT_VALUES_IN_C_END

bool SetRemUserID(long)
{
    return true;
}

bool SetRemLanguage(int)
{
    return true;
}

bool SetRemTreePoint(void*)
{
    return true;
}

bool SetRemParent(QWidget*)
{
    return true;
}

bool SetRemExplainWnd(void*)
{
    return true;
}

bool SetRemPluginParam(int, void*, unsigned int)
{
    return true;
}

bool InitRemLibarary()
{
    return true;
}

bool BeRemShow()
{
    return true;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): TarnCfg's exported signature
bool RemLocateToNode(QString, int)
{
    return true;
}

bool ShowRemView()
{
    return true;
}

bool CanRemClose()
{
    return true;
}

bool CloseRemStream()
{
    return true;
}

bool HideRemView()
{
    return true;
}

void UninitRemLibarary() {}

bool RemSetCallBack(RemCallBack, void*)
{
    return true;
}

} // extern "C"
