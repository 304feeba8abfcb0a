#ifndef LOADERCACHE_H
#define LOADERCACHE_H

// The loader's cache (glibc's /etc/ld.so.cache, made by ldconfig) read as
// ld.so reads it: the "glibc-ld.so.cache1.1" table, alone or after the old
// "ld.so-1.7.0" one. Each library name with its paths, in the file's order.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace pluginhost {

// Where glibc's loader keeps it.
constexpr const char* loaderCacheFile = "/etc/ld.so.cache";

class LoaderCache {
public:
    // Holds no entry where the bytes are no cache or its table reaches past
    // them; an entry whose name or path lies outside the bytes is passed over.
    explicit LoaderCache(QByteArray bytes = QByteArray());

    // The paths the cache gives for a library name, in the file's order.
    QStringList pathsOf(const QString& name) const;

private:
    const char* stringAt(qint64 offset) const;

    QByteArray bytes;
    // Each name, its bytes inside `bytes`, with where its paths start.
    QHash<QByteArray, QVector<qint64>> paths;
};

} // namespace pluginhost

#endif // LOADERCACHE_H
