#include "MetaDataBlock.h"

#include "BinaryJson.h"
#include "LoaderRules.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QtEndian>

#include <limits>

#if QT_VERSION >= QT_VERSION_CHECK(5, 12, 0)
#include <QtCore/QCborMap>
#include <QtCore/QCborValue>
#endif

namespace pluginhost {

namespace {

// Real metadata is a few hundred bytes; a block is read up to this much,
// which keeps any file's reading small.
constexpr qint64 maxBlockBytes = 1 << 20;
// What precedes either form: the marker and two more bytes.
constexpr qint64 markerBytes = 12;

// Qt reads the CBOR form from 5.12 on; this Qt, built with an older one,
// reads none.
#if QT_VERSION >= QT_VERSION_CHECK(5, 12, 0)
constexpr bool thisQtReadsCbor = true;

// The build requirements as Qt's loader reads them, with toInteger(): a
// double is truncated as x86 converts it, to 0x8000000000000000 (debug's bit
// clear) where it does not fit, which Qt's own cast leaves undefined.
qint64 requirementsOf(const QCborValue& value)
{
    if (!value.isDouble())
        return value.toInteger();
    const double number = value.toDouble();
    constexpr double fits = 9223372036854775808.0; // 2^63
    return number >= -fits && number < fits ? qint64(number) : std::numeric_limits<qint64>::min();
}

QJsonObject jsonFromCbor(const QByteArray& bytes, bool* isObject)
{
    // Qt's own conversion (qlibrary.cpp, jsonFromCborMetaData): the header
    // holds the metadata version, Qt's version and the build requirements;
    // the map's integer keys name IID, className, MetaData and URI.
    if (bytes.size() < 4 || bytes.at(0) != 0)
        return QJsonObject();
    const auto* header = reinterpret_cast<const uchar*>(bytes.constData());
    const int requirements = header[3];
    QJsonObject json{{QStringLiteral("version"), qFromBigEndian<quint16>(header + 1) << 8},
                     {QStringLiteral("debug"), (requirements & 1) != 0},
                     {QStringLiteral("archreq"), requirements}};
    QCborParserError error;
    const QCborValue map = QCborValue::fromCbor(bytes.mid(4), &error);
    if (error.error != QCborError::NoError || !map.isMap())
        return QJsonObject();
    *isObject = true;
    const QStringList names = {QString(),
                               QString(),
                               QStringLiteral("IID"),
                               QStringLiteral("className"),
                               QStringLiteral("MetaData"),
                               QStringLiteral("URI")};
    for (auto it : map.toMap()) {
        const qint64 number = it.first.isInteger() ? it.first.toInteger() : -1;
        QString key = !it.first.isInteger()                  ? it.first.toString()
                      : number >= 0 && number < names.size() ? names.at(int(number))
                                                             : QString();
        if (number == 1) {
            json.insert(QStringLiteral("debug"), (requirementsOf(it.second) & 1) != 0);
            key = QStringLiteral("archreq");
        }
        if (!key.isEmpty())
            json.insert(key, it.second.toJsonValue());
    }
    return json;
}
#else
constexpr bool thisQtReadsCbor = false;

QJsonObject jsonFromCbor(const QByteArray&, bool*)
{
    return QJsonObject();
}
#endif

bool readsCbor(MarkerOf loader)
{
    return loader == MarkerOf::ThisQt && thisQtReadsCbor;
}

QByteArray markerOf(MarkerOf loader)
{
    return readsCbor(loader) ? QByteArrayLiteral("QTMETADATA ") : QByteArrayLiteral("QTMETADATA  ");
}

} // namespace

MetaDataBlock findMetaDataBlock(const ByteSource& source, qint64 from, qint64 to, MarkerOf loader)
{
    MetaDataBlock block;
    const qint64 marker = source.lastIndexOf(markerOf(loader), from, to);
    if (marker < 0)
        return block;
    block.marked = true;
    const qint64 start = marker + markerBytes;
    // Neither form reads past the section it lies in.
    const qint64 room = qMin(to, source.size()) - start;
    const QByteArray head = source.bytes(start, 12);
    // CBOR's marker ends in '!', where the file still holds that byte: it may
    // end with the shorter marker.
    const bool cborMarker = start <= source.size() && source.byte(start - 1) == '!';
    if (head.startsWith("qbjs") && head.size() == 12) {
        const auto objectSize =
            qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(head.constData()) + 8);
        block.form = MetaDataBlock::BinaryJson;
        block.offset = start;
        block.declaredSize = objectSize;
        block.bytes = source.bytes(start, qMin(qMin(room, 8 + qint64(objectSize)), maxBlockBytes));
    } else if (readsCbor(loader) && cborMarker) {
        block.form = MetaDataBlock::Cbor;
        block.bytes = source.bytes(start, qMin(room, maxBlockBytes));
    }
    return block;
}

QJsonObject decodeMetaDataBlock(const MetaDataBlock& block, bool* decoded)
{
    bool unused = false;
    bool& isObject = decoded ? *decoded : unused;
    isObject = false;
    if (block.form == MetaDataBlock::BinaryJson) {
        const QJsonDocument document = fromBinaryJson(block.bytes);
        isObject = document.isObject();
        return document.object();
    }
    return block.form == MetaDataBlock::Cbor ? jsonFromCbor(block.bytes, &isObject) : QJsonObject();
}

qint64 qt56CopyPastTheFile(const MetaDataBlock& block, qint64 fileSize)
{
    if (block.form != MetaDataBlock::BinaryJson)
        return 0;
    const qint64 copied = qt56MetaDataCopySize(block.declaredSize);
    const qint64 mappedEnd = (fileSize + mappedPageSize - 1) / mappedPageSize * mappedPageSize;
    return copied > 0 && block.offset + copied > mappedEnd ? copied : 0;
}

bool hasAnyMetaDataMarker(const ByteSource& source)
{
    return source.lastIndexOf(QByteArrayLiteral("QTMETADATA "), 0, source.size()) >= 0;
}

} // namespace pluginhost
