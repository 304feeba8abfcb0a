// plugin-host reads a plugin's metadata from the file itself, never mapping
// it; what it reads must be what this Qt's own loader hands out for the
// same file, in either of moc's forms.

#include "BinaryFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPluginLoader>

#include <gtest/gtest.h>

#include <ostream>

using namespace pluginhost;

namespace {

struct BuiltPlugin {
    const char* file;
    bool thisBuilds; // this build's moc wrote it, so this Qt reads it
};

void PrintTo(const BuiltPlugin& plugin, std::ostream* os)
{
    *os << plugin.file;
}

const BuiltPlugin builtPlugins[] = {
    {TARNCFGREMPLUGIN_FILE, true},
    {OTHER_INTERFACE_PLUGIN_FILE, true},
    {NO_INSTANCE_PLUGIN_FILE, true},
    {CRASHING_PLUGIN_FILE, true},
#if defined(NEWER_QT_PLUGIN_FILE)
    // A newer moc's, in CBOR from Qt 5.12 on: read as this Qt reads it, or not at all.
    {NEWER_QT_PLUGIN_FILE, false},
#endif
};

class MetaDataReading : public ::testing::TestWithParam<BuiltPlugin> {};

TEST_P(MetaDataReading, IsWhatQtsLoaderReads)
{
    const QString file = QString::fromUtf8(GetParam().file);
    ASSERT_TRUE(QFileInfo(file).isFile()) << GetParam().file;
    const QJsonObject byQt = QPluginLoader(file).metaData();
    const QJsonObject read = readBinaryFile(file).metaDataJson;
    if (GetParam().thisBuilds) {
        EXPECT_FALSE(byQt.isEmpty());
    }
    EXPECT_EQ(read, byQt);
}

INSTANTIATE_TEST_SUITE_P(
    BuiltPlugins, MetaDataReading, ::testing::ValuesIn(builtPlugins),
    [](const ::testing::TestParamInfo<BuiltPlugin>& info) {
        const QString name = QFileInfo(QString::fromUtf8(info.param.file))
                                 .completeBaseName()
                                 .remove(QLatin1Char('-'));
        return (info.param.thisBuilds ? name : QStringLiteral("newerQt") + name).toStdString();
    });

} // namespace
