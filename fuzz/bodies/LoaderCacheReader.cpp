#include "FuzzBodies.h"
#include "FuzzCheck.h"

#include "LoaderCache.h"

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "ldcache";

// A lookup is asked only for a name the cache may hold: the strings in it.
QList<QByteArray> stringsIn(const QByteArray& bytes, int most)
{
    QList<QByteArray> strings;
    for (const QByteArray& piece : bytes.split('\0')) {
        if (strings.size() == most)
            break;
        if (!piece.isEmpty())
            strings << piece;
    }
    return strings;
}

} // namespace

// glibc's loader cache, and a lookup of each name it may hold.
int loaderCache(const uchar* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const LoaderCache cache(bytes);
    for (const QByteArray& name : stringsIn(bytes, 64)) {
        // A path the cache gives is one of its strings, so no longer than
        // it: each byte decodes to one UTF-16 unit at most.
        for (const QString& path : cache.pathsOf(QString::fromUtf8(name)))
            require(path.size() < bytes.size(), target, "a path lies inside the cache");
    }
    require(LoaderCache().pathsOf(QStringLiteral("libc.so.6")).isEmpty(), target,
            "an empty cache names nothing");
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
