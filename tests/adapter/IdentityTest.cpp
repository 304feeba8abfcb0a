// The identity answers are TarnCfg's own objects, handed back untouched: the
// same characters and the same shared data, no conversion on the way.

#include "StandInJournal.h"
#include "TarnCfgRemPlugin.h"

#include <QtGui/QColor>

namespace {

using TarnCfgStandIn::Call;

class Identity : public StandInTest {
protected:
    TarnCfgRemPlugin plugin;
    Kelvo::IpluginInterfaceAPI& api = plugin;
    const QString id = QString::fromUtf8("tarn.rem.配置");
    const QString name = QString::fromUtf8("Konfiguration – Fernübertragung ✓");
    const QString description =
        QString::fromUtf8("Удалённая настройка\nzweite Zeile\t🙂");
};

TEST_F(Identity, TextsComeBackUnchanged)
{
    TarnCfgStandIn::setIdentity(id, name, description);

    const QString gotId = api.GetPluginID();
    const QString gotName = api.GetShowName();
    const QString gotDescription = api.GetShowDescription();

    EXPECT_EQ(gotId, id);
    EXPECT_EQ(gotName, name);
    EXPECT_EQ(gotDescription, description);
    // Shared data proves no copy or conversion was made on the way.
    EXPECT_EQ(gotId.constData(), id.constData());
    EXPECT_EQ(gotName.constData(), name.constData());
    EXPECT_EQ(gotDescription.constData(), description.constData());
    EXPECT_EQ(TarnCfgStandIn::journal(),
              (QList<Call>{
                  {"GetRemPluginID", {}}, {"GetRemShowName", {}}, {"GetRemShowDescription", {}}}));
}

TEST_F(Identity, IconIsTheLibrarysPixmap)
{
    QPixmap icon(48, 24);
    icon.fill(QColor(10, 200, 30));
    TarnCfgStandIn::setIcon(icon);

    const QPixmap got = api.GetShowIcon();

    EXPECT_EQ(got.cacheKey(), icon.cacheKey());
    EXPECT_EQ(got.size(), QSize(48, 24));
    EXPECT_EQ(TarnCfgStandIn::journal(), (QList<Call>{Call{"GetRemShowIcon", {}}}));
}

TEST_F(Identity, DefaultIconIsARealPixmap)
{
    EXPECT_FALSE(api.GetShowIcon().isNull());
}

} // namespace
