#ifndef BINARYJSON_H
#define BINARYJSON_H

// Qt 5's binary JSON: the metadata form of Qt 5.11 and older, and the only
// one the host's Qt 5.6 reads. Qt 5.15 deprecates it; the warning is silenced
// here alone, by the compilers' own names, which Qt 5.6 knows too.

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QtEndian>

namespace pluginhost {

QT_WARNING_PUSH
QT_WARNING_DISABLE_GCC("-Wdeprecated-declarations")
QT_WARNING_DISABLE_CLANG("-Wdeprecated-declarations")
QT_WARNING_DISABLE_MSVC(4996)

// Qt checks that the root's size fits the bytes by adding it to the 8-byte
// header in 32 bits, which a size near 4 GB wraps past, and then reads
// beyond them: the same check is made first, without the wrap.
inline QJsonDocument fromBinaryJson(const QByteArray& document)
{
    constexpr int headerBytes = 8; // "qbjs" and the format's version
    constexpr int rootSizeBytes = 4;
    if (document.size() >= headerBytes + rootSizeBytes) {
        const auto rootSize = qFromLittleEndian<quint32>(
            reinterpret_cast<const uchar*>(document.constData()) + headerBytes);
        if (headerBytes + quint64(rootSize) > quint64(document.size()))
            return QJsonDocument();
    }
    return QJsonDocument::fromBinaryData(document);
}

inline QByteArray toBinaryJson(const QJsonObject& object)
{
    return QJsonDocument(object).toBinaryData();
}

QT_WARNING_POP

} // namespace pluginhost

#endif // BINARYJSON_H
