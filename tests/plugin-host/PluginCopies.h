#ifndef PLUGINCOPIES_H
#define PLUGINCOPIES_H

// Copies of the built plugin with one thing changed, written into a test's
// temporary folder.

#include "ExpectedMetaData.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

#include <functional>

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write fixture " << qPrintable(path);
    return path;
}

// A copy of the plugin whose metadata is edited and re-encoded with Qt's own
// binary JSON, so that only the edited values change; `prefix` names it.
inline QString copyWithMetaData(const QTemporaryDir& dir, const QString& prefix,
                                const std::function<void(QJsonObject&)>& edit)
{
    const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);
    QByteArray data = readAll(pluginFile);
    const int marker = data.indexOf(metaDataMarker);
    if (marker < 0) {
        ADD_FAILURE() << "no metadata block in the plugin";
        return QString();
    }
    const int start = marker + int(metaDataMarkerSize);
    const int size = 8 + int(qFromLittleEndian<quint32>(
                             reinterpret_cast<const uchar*>(data.constData()) + start + 8));
    QJsonObject meta = pluginhost::fromBinaryJson(data.mid(start, size)).object();
    edit(meta);
    const QByteArray patched = pluginhost::toBinaryJson(meta);
    EXPECT_EQ(patched.size(), size);
    data.replace(start, size, patched);
    return write(dir, prefix + QFileInfo(pluginFile).fileName(), data);
}

#endif // PLUGINCOPIES_H
