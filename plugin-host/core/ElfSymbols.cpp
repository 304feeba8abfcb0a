#include "ElfSymbols.h"

#include <QtCore/QHash>
#include <QtCore/QtEndian>

#include <cstring>
#include <utility>

namespace {

constexpr int stbGlobal = 1;
constexpr int stbWeak = 2;

// The two hash functions of the format: the GNU one (DJB's) and the
// System V ABI's.
quint32 gnuHashOf(const QByteArray& name)
{
    quint32 h = 5381;
    for (const char c : name)
        h = h * 33 + uchar(c);
    return h;
}

quint32 sysvHashOf(const QByteArray& name)
{
    quint32 h = 0;
    for (const char c : name) {
        h = (h << 4) + uchar(c);
        const quint32 high = h & 0xf0000000u;
        if (high)
            h ^= high >> 24;
        h &= ~high;
    }
    return h;
}

} // namespace

ElfSymbols::ElfSymbols(Tables read)
    : tables(std::move(read))
{
}

int ElfSymbols::count() const
{
    return tables.symbols.size() / (tables.wide ? 24 : 16);
}

quint32 ElfSymbols::u32(const QByteArray& bytes, qint64 at) const
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return tables.littleEndian ? qFromLittleEndian<quint32>(data) : qFromBigEndian<quint32>(data);
}

quint64 ElfSymbols::word(const QByteArray& bytes, qint64 at) const
{
    if (!tables.wide)
        return u32(bytes, at);
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + at;
    return tables.littleEndian ? qFromLittleEndian<quint64>(data) : qFromBigEndian<quint64>(data);
}

ElfSymbols::Entry ElfSymbols::entry(int index) const
{
    const qint64 at = qint64(index) * (tables.wide ? 24 : 16);
    const auto info = uchar(tables.symbols.at(int(at + (tables.wide ? 4 : 12))));
    const auto* section =
        reinterpret_cast<const uchar*>(tables.symbols.constData()) + at + (tables.wide ? 6 : 14);
    const quint16 index16 = tables.littleEndian ? qFromLittleEndian<quint16>(section)
                                                : qFromBigEndian<quint16>(section);
    return {u32(tables.symbols, at), info >> 4, index16 != 0};
}

bool ElfSymbols::namedAt(quint32 offset, const QByteArray& name) const
{
    // The reader checked that every name ends inside the strings.
    const qint64 room = qint64(tables.strings.size()) - offset;
    return room > name.size() &&
           std::memcmp(tables.strings.constData() + offset, name.constData(),
                       size_t(name.size())) == 0 &&
           tables.strings.at(int(offset) + name.size()) == '\0';
}

bool ElfSymbols::isDefinedAs(int index, const QByteArray& name) const
{
    if (index <= 0 || index >= count())
        return false;
    const Entry e = entry(index);
    return e.defined && (e.binding == stbGlobal || e.binding == stbWeak) && namedAt(e.name, name);
}

// The GNU table: a Bloom filter, buckets of symbol indexes, and a chain of
// hashes whose low bit ends each bucket's run.
bool ElfSymbols::inGnuHash(const QByteArray& name) const
{
    const QByteArray& h = tables.hash;
    const qint64 wordBytes = tables.wide ? 8 : 4;
    const quint32 buckets = u32(h, 0);
    const quint32 symbolOffset = u32(h, 4);
    const quint32 bloomWords = u32(h, 8);
    const quint32 bloomShift = u32(h, 12);
    const quint32 hash = gnuHashOf(name);
    const auto bits = quint32(wordBytes * 8);
    const quint64 bloom = word(h, 16 + wordBytes * ((hash / bits) % bloomWords));
    const quint64 mask =
        (quint64(1) << (hash % bits)) | (quint64(1) << ((hash >> bloomShift) % bits));
    if ((bloom & mask) != mask)
        return false;
    const qint64 bucketsAt = 16 + wordBytes * bloomWords;
    const qint64 chainAt = bucketsAt + 4 * qint64(buckets);
    for (quint32 index = u32(h, bucketsAt + 4 * qint64(hash % buckets));
         index >= symbolOffset && index < quint32(count()); ++index) {
        const quint32 chained = u32(h, chainAt + 4 * qint64(index - symbolOffset));
        if ((chained | 1) == (hash | 1) && isDefinedAs(int(index), name))
            return true;
        if (chained & 1)
            break;
    }
    return false;
}

// The System V table: buckets and one chain of symbol indexes, 0 ending it.
bool ElfSymbols::inSysvHash(const QByteArray& name) const
{
    const QByteArray& h = tables.hash;
    const quint32 buckets = u32(h, 0);
    const quint32 chains = u32(h, 4);
    quint32 index = u32(h, 8 + 4 * qint64(sysvHashOf(name) % buckets));
    // A chain longer than the table loops: the file is lying.
    for (quint32 steps = 0; index != 0 && index < chains && steps < chains; ++steps) {
        if (isDefinedAs(int(index), name))
            return true;
        index = u32(h, 8 + 4 * qint64(buckets) + 4 * qint64(index));
    }
    return false;
}

bool ElfSymbols::defines(const QByteArray& name) const
{
    if (tables.hashKind == GnuHash)
        return inGnuHash(name);
    if (tables.hashKind == SysvHash)
        return inSysvHash(name);
    for (int i = 1; i < count(); ++i) {
        if (isDefinedAs(i, name))
            return true;
    }
    return false;
}

// Each name made into text once, however many symbols share it.
template <typename Keep>
QStringList ElfSymbols::names(Keep keep) const
{
    QStringList list;
    QHash<quint32, QString> made;
    for (int i = 1; i < count(); ++i) {
        const Entry e = entry(i);
        if (!keep(e) || tables.strings.at(int(e.name)) == '\0')
            continue;
        auto known = made.constFind(e.name);
        if (known == made.constEnd())
            known = made.insert(e.name, QString::fromUtf8(tables.strings.constData() + e.name));
        list << known.value();
    }
    return list;
}

QStringList ElfSymbols::definedNames() const
{
    return names([](const Entry& e) {
        return e.defined && (e.binding == stbGlobal || e.binding == stbWeak);
    });
}

QStringList ElfSymbols::undefinedNames() const
{
    return names([](const Entry& e) { return !e.defined && e.binding == stbGlobal; });
}

QVector<quint32> ElfSymbols::globalNameOffsets() const
{
    // Every symbol of a library is read here once: straight from the bytes.
    const int size = tables.wide ? 24 : 16;
    const int infoAt = tables.wide ? 4 : 12;
    const auto* at = reinterpret_cast<const uchar*>(tables.symbols.constData());
    const int symbols = count();
    QVector<quint32> offsets(symbols);
    quint32* const out = offsets.data();
    int kept = 0;
    for (int i = 1; i < symbols; ++i) {
        const uchar* const symbol = at + qint64(i) * size;
        const int binding = symbol[infoAt] >> 4;
        if (binding == stbGlobal || binding == stbWeak)
            out[kept++] = tables.littleEndian ? qFromLittleEndian<quint32>(symbol)
                                              : qFromBigEndian<quint32>(symbol);
    }
    offsets.resize(kept);
    return offsets;
}
