// The plugin's metadata block is the one the host's moc writes for a class of
// the same name and IID, byte for byte, in its release and its debug form,
// and in the form this build ships: what the host's loader reads is exactly
// what a plugin built the usual way would give it.

#include "ExpectedMetaData.h"

#include <QtCore/QLibrary>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Form {
    const char* name;
    const char* plugin;
    const char* mocBuilt;
};

void PrintTo(const Form& form, std::ostream* os)
{
    *os << form.name;
}

#if defined(QT_NO_DEBUG)
#define TARN_MOC_BUILT_SHIPPED_FORM MOC_BUILT_RELEASE_FILE
#else
#define TARN_MOC_BUILT_SHIPPED_FORM MOC_BUILT_DEBUG_FILE
#endif

const Form forms[] = {
    {"release", PLUGIN_RELEASE_FORM_FILE, MOC_BUILT_RELEASE_FILE},
    {"debug", PLUGIN_DEBUG_FORM_FILE, MOC_BUILT_DEBUG_FILE},
    {"shipped", TARNCFGREMPLUGIN_FILE, TARN_MOC_BUILT_SHIPPED_FORM},
};

// The block as qt_plugin_query_metadata hands it to the loader: the marker,
// the document header, and as many bytes as the document says it holds.
QByteArray blockOf(QLibrary& library)
{
    if (!library.load()) {
        ADD_FAILURE() << qPrintable(library.errorString());
        return QByteArray();
    }
    const auto query =
        reinterpret_cast<const char* (*)()>(library.resolve("qt_plugin_query_metadata"));
    if (!query) {
        ADD_FAILURE() << "no qt_plugin_query_metadata in " << qPrintable(library.fileName());
        return QByteArray();
    }
    const char* block = query();
    const int headerEnd = int(metaDataMarkerSize) + 8;
    const auto objectSize =
        qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(block) + headerEnd);
    return QByteArray(block, headerEnd + int(objectSize));
}

class MocMetaData : public ::testing::TestWithParam<Form> {};

TEST_P(MocMetaData, PluginBlockIsMocsByteForByte)
{
    QLibrary mocBuilt(QString::fromUtf8(GetParam().mocBuilt));
    QLibrary plugin(QString::fromUtf8(GetParam().plugin));
    const QByteArray expected = blockOf(mocBuilt);
    const QByteArray actual = blockOf(plugin);

    ASSERT_EQ(std::size_t(expected.size()), metaDataBlockSize);
    EXPECT_EQ(actual.toHex(), expected.toHex()) << "the block moc writes:\n"
                                                << cInitializer(expected);
    plugin.unload();
    mocBuilt.unload();
}

INSTANTIATE_TEST_SUITE_P(Forms, MocMetaData, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
