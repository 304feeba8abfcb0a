#ifndef LOADERCACHEFORMAT_H
#define LOADERCACHEFORMAT_H

// glibc's loader cache, /etc/ld.so.cache, as sysdeps/generic/dl-cache.h
// lays it out: the old table (ld.so-1.7.0), then, aligned, the new one
// (glibc-ld.so.cache1.1), or the new one alone. Fields are in the
// machine's own byte order: the cache is this system's.

#include "Field.h"

#include <QtCore/qglobal.h>

namespace ldcache {

using format::Field;

constexpr char oldMagic[] = "ld.so-1.7.0";
constexpr char newMagic[] = "glibc-ld.so.cache1.1";
constexpr bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

struct OldHeaderLayout {
    qint64 size;
    Field nlibs;
    qint64 entrySize;
};
constexpr OldHeaderLayout oldHeader{16, {12, 4, "nlibs"}, 12};

struct NewHeaderLayout {
    qint64 size;
    Field nlibs;
    qint64 alignment; // after the old table
};
constexpr NewHeaderLayout newHeader{48, {20, 4, "nlibs"}, 8};

// flags, key (the library's name), value (its path), OS version, hardware caps
struct NewEntryLayout {
    qint64 size;
    Field flags, key, value;
};
constexpr NewEntryLayout newEntry{24, {0, 4, "flags"}, {4, 4, "key"}, {8, 4, "value"}};

} // namespace ldcache

#endif // LOADERCACHEFORMAT_H
