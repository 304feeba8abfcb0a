// What plugin-host's two programs need, read with its own reader: the tool
// that reads files takes Qt Core alone, so that judging a plugin maps
// nothing of Qt's GUI; only the loading child, which runs the plugin, takes
// Qt's widgets. The build graph says so on every platform, and this holds
// it to the built files.

#include "BinaryFile.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

using namespace pluginhost;

namespace {

// The Qt libraries a program is linked to, without their platform's
// decoration: "Core", "Gui", "Widgets".
QStringList qtModulesOf(const QString& program)
{
    const BinaryFile file = readBinaryFile(program);
    EXPECT_FALSE(file.problem);
    QStringList modules;
    for (QString library : file.needed()) {
        if (library.startsWith(QLatin1String("lib")))
            library.remove(0, 3);
        if (!library.startsWith(QLatin1String("Qt5")))
            continue;
        modules << library.mid(3).section(QLatin1Char('.'), 0, 0);
    }
    return modules;
}

TEST(LinkedLibraries, PluginHostTakesQtCoreAlone)
{
    EXPECT_EQ(qtModulesOf(QStringLiteral(PLUGIN_HOST_FILE)), QStringList{QStringLiteral("Core")});
}

TEST(LinkedLibraries, OnlyTheLoadingChildTakesQtsWidgets)
{
    const QStringList modules = qtModulesOf(QStringLiteral(CHILD_PROGRAM_FILE));
    EXPECT_TRUE(modules.contains(QStringLiteral("Widgets")))
        << qPrintable(modules.join(QLatin1Char(' ')));
}

} // namespace
