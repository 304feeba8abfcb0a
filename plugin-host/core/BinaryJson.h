#ifndef BINARYJSON_H
#define BINARYJSON_H

// Qt 5's binary JSON: the metadata form of Qt 5.11 and older, and the only
// one the host's Qt 5.6 reads. Qt 5.15 deprecates it; the warning is silenced
// here alone, by the compilers' own names, which Qt 5.6 knows too.

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pluginhost {

QT_WARNING_PUSH
QT_WARNING_DISABLE_GCC("-Wdeprecated-declarations")
QT_WARNING_DISABLE_CLANG("-Wdeprecated-declarations")
QT_WARNING_DISABLE_MSVC(4996)

inline QJsonDocument fromBinaryJson(const QByteArray& document)
{
    return QJsonDocument::fromBinaryData(document);
}

inline QByteArray toBinaryJson(const QJsonObject& object)
{
    return QJsonDocument(object).toBinaryData();
}

QT_WARNING_POP

} // namespace pluginhost

#endif // BINARYJSON_H
