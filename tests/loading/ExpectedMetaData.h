/*
 * Gives the loading tests one shared expectation of the plugin's metadata: the decoded JSON
 * object, and the marker and total size of the block that carries it.
 */
#ifndef EXPECTEDMETADATA_H
#define EXPECTEDMETADATA_H

#include <QtCore/QJsonObject>

#include <cstddef>

// The plugin's metadata as the host's loader must read it.
inline QJsonObject expectedMetaData()
{
#if defined(QT_NO_DEBUG)
    const bool debug = false;
#else
    const bool debug = true;
#endif
    return QJsonObject{{QStringLiteral("IID"), QStringLiteral("TarnCfgRemPlugin")},
                       {QStringLiteral("className"), QStringLiteral("TarnCfgRemPlugin")},
                       {QStringLiteral("version"), QT_VERSION},
                       {QStringLiteral("debug"), debug},
                       {QStringLiteral("MetaData"), QJsonObject()}};
}

constexpr char metaDataMarker[] = "QTMETADATA  ";
// Leaves out the terminating null: 13 - 1 = 12 bytes, which is also where the binary JSON starts.
constexpr std::size_t metaDataMarkerSize = sizeof metaDataMarker - 1;
constexpr std::size_t metaDataBlockSize = 176;

#endif // EXPECTEDMETADATA_H
