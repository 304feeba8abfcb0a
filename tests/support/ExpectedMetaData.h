#ifndef EXPECTEDMETADATA_H
#define EXPECTEDMETADATA_H

// The plugin's metadata as the host's loader must read it, and the size of
// the block that carries it.

#include "BinaryJson.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>

#include <cstddef>
#include <cstdio>
#include <string>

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
constexpr std::size_t metaDataMarkerSize = sizeof metaDataMarker - 1;
constexpr std::size_t metaDataBlockSize = 176;

// A block as a C initializer, twelve bytes a row, to compare with the
// plugin's registration when moc's block has changed.
inline std::string cInitializer(const QByteArray& block)
{
    std::string text = "static const unsigned char qt_pluginMetaData[] = {\n";
    for (int row = 0; row < block.size(); row += 12) {
        text += "   ";
        for (int i = row; i < qMin(row + 12, block.size()); ++i) {
            char byte[8];
            std::snprintf(byte, sizeof byte, " 0x%02x,", static_cast<unsigned char>(block.at(i)));
            text += byte;
        }
        text += "\n";
    }
    return text + "};\n";
}

#endif // EXPECTEDMETADATA_H
