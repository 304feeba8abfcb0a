// Qt's metadata block as a loader takes it from a file's bytes: moc's
// binary JSON decodes, and a document whose root claims more than the
// bytes hold does not, however large the claim (Qt's own check wraps past
// 4 GB and reads beyond the bytes).

#include "MetaDataBlock.h"
#include "BinaryJson.h"
#include "ByteSource.h"

#include <QtCore/QJsonObject>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace pluginhost;

namespace {

const QByteArray marker = QByteArrayLiteral("QTMETADATA  ");
// The root's size, after "qbjs" and the version, and where its table lies.
constexpr int rootSizeAt = 8;
constexpr int tableOffsetAt = 16;

const QJsonObject metaData{{QStringLiteral("IID"), QStringLiteral("TarnCfgRemPlugin")},
                           {QStringLiteral("version"), 0x050602}};

struct BlockCase {
    const char* name;
    quint32 rootSize;    // 0: as moc wrote it
    quint32 tableOffset; // 0: as moc wrote it
    bool decodes;
};

void PrintTo(const BlockCase& row, std::ostream* os)
{
    *os << row.name;
}

class Blocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(Blocks, DecodeWhereTheRootFitsTheBytes)
{
    QByteArray document = toBinaryJson(metaData);
    auto* const bytes = reinterpret_cast<uchar*>(document.data());
    if (GetParam().rootSize != 0)
        qToLittleEndian(GetParam().rootSize, bytes + rootSizeAt);
    if (GetParam().tableOffset != 0)
        qToLittleEndian(GetParam().tableOffset, bytes + tableOffsetAt);
    // Bytes after the block, as a file has them.
    const QByteArray file = QByteArrayLiteral("x") + marker + document + QByteArray(64, '\0');
    const ByteSource source(reinterpret_cast<const uchar*>(file.constData()), file.size());
    const MetaDataBlock block = findMetaDataBlock(source, 1, source.size(), MarkerOf::Qt56);
    ASSERT_EQ(block.form, MetaDataBlock::BinaryJson);
    bool decoded = false;
    const QJsonObject json = decodeMetaDataBlock(block, &decoded);
    EXPECT_EQ(decoded, GetParam().decodes);
    EXPECT_EQ(json, GetParam().decodes ? metaData : QJsonObject());
}

const BlockCase blockCases[] = {
    {"asMocWritesIt", 0, 0, true},
    {"rootPastTheFile", 4096, 0, false},
    // 8 + 0xfffffffe is 6 in Qt's 32 bits, and the table 2 GB away is read.
    {"rootSizeWrappingPast4GB", 0xfffffffe, 0x7ffffff0, false},
};

INSTANTIATE_TEST_SUITE_P(RootSizes, Blocks, ::testing::ValuesIn(blockCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return std::string(info.param.name);
                         });

// A file that ends with the shorter marker has no byte after it to say the
// form: nothing past its end is read (the bytes are exactly the file's, so
// that AddressSanitizer sees a read past them).
TEST(MarkerAtTheEnd, IsABlockOfNoForm)
{
    const QByteArray text = QByteArrayLiteral("xQTMETADATA ");
    const std::vector<uchar> file(text.cbegin(), text.cend());
    const ByteSource source(file.data(), qint64(file.size()));
    for (const MarkerOf loader : {MarkerOf::Qt56, MarkerOf::ThisQt}) {
        const MetaDataBlock block = findMetaDataBlock(source, 1, source.size(), loader);
        EXPECT_EQ(block.form, MetaDataBlock::None);
        EXPECT_TRUE(block.bytes.isEmpty());
    }
}

#if QT_VERSION >= QT_VERSION_CHECK(5, 12, 0)
// Qt 5.12's form: its requirements (key 1) say debug in their low bit, and
// a double there is taken as Qt's loader takes it, truncated, or with the
// bit clear where it does not fit an integer.
TEST(CborBlocks, RequirementsGivenAsADoubleSayDebugAsQtReadsThem)
{
    const struct {
        QByteArray requirements; // CBOR
        bool debug;
    } cases[] = {
        {QByteArray::fromHex("03"), true},
        {QByteArray::fromHex("fb4008000000000000"), true},  // 3.0
        {QByteArray::fromHex("fb7e37e43c8800759c"), false}, // 1e300
        {QByteArray::fromHex("fb7ff8000000000000"), false}, // NaN
    };
    for (const auto& row : cases) {
        const QByteArray file = QByteArrayLiteral("xQTMETADATA !") +
                                QByteArray::fromHex("00050f00") + QByteArray::fromHex("a101") +
                                row.requirements;
        const ByteSource source(reinterpret_cast<const uchar*>(file.constData()), file.size());
        const MetaDataBlock block = findMetaDataBlock(source, 1, source.size(), MarkerOf::ThisQt);
        ASSERT_EQ(block.form, MetaDataBlock::Cbor);
        bool decoded = false;
        const QJsonObject json = decodeMetaDataBlock(block, &decoded);
        EXPECT_TRUE(decoded);
        EXPECT_EQ(json.value(QStringLiteral("debug")).toBool(), row.debug)
            << row.requirements.toHex().constData();
    }
}
#endif

} // namespace
