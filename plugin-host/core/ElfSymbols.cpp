#include "ElfSymbols.h"

#include <QtCore/QHash>

#include <cstring>
#include <utility>

namespace pluginhost {

namespace {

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
    return int(tables.symbols.size() / tables.form.records().symbol.size);
}

// A field of the hash table, which the reader checked holds together.
quint64 ElfSymbols::hashField(qint64 at, const format::Field& field) const
{
    return tables.form.field(reinterpret_cast<const uchar*>(tables.hash.constData()) + at, field);
}

quint32 ElfSymbols::hashWord32(qint64 at) const
{
    return quint32(hashField(at, elf::hashEntry));
}

elf::Symbol ElfSymbols::entry(int index) const
{
    const qint64 size = tables.form.records().symbol.size;
    return tables.form.symbol(reinterpret_cast<const uchar*>(tables.symbols.constData()) +
                              qint64(index) * size);
}

bool ElfSymbols::namedAt(quint32 offset, const QByteArray& name) const
{
    // The reader checked that every name ends inside the strings.
    const auto room = qint64(tables.strings.size()) - offset;
    return room > name.size() &&
           std::memcmp(tables.strings.constData() + offset, name.constData(),
                       size_t(name.size())) == 0 &&
           tables.strings.at(int(offset) + name.size()) == '\0';
}

QString ElfImport::text() const
{
    const QString bare = QString::fromUtf8(name);
    return version.hash == 0 ? bare : bare + QLatin1Char('@') + QString::fromUtf8(version.name);
}

int ElfSymbols::versionIndex(int symbol) const
{
    const qint64 at = qint64(symbol) * elf::versymEntry.width;
    if (at + elf::versymEntry.width > tables.versionIndexes.size())
        return -1;
    return int(tables.form.field(
        reinterpret_cast<const uchar*>(tables.versionIndexes.constData()) + at, elf::versymEntry));
}

bool ElfSymbols::isDefinedAs(int index, const QByteArray& name) const
{
    if (index <= 0 || index >= count())
        return false;
    const elf::Symbol e = entry(index);
    return e.definesForOthers() && namedAt(e.name, name);
}

// The GNU table: a Bloom filter, buckets of symbol indexes, and a chain of
// hashes whose low bit ends each bucket's run. Read as ld.so reads it
// (do_lookup_x): the Bloom words indexed under a mask, the hash shifted as
// the machine shifts it, the chain found through symoffset as written;
// where a damaged field sends ld.so outside the table, nothing is found.
template <typename Take>
bool ElfSymbols::inGnuHash(const QByteArray& name, Take take) const
{
    const format::Field& bloomWord = tables.form.records().word;
    const qint64 wordBytes = bloomWord.width;
    const auto buckets = quint32(hashField(0, elf::gnuHash.nbuckets));
    const auto symbolOffset = qint64(hashField(0, elf::gnuHash.symoffset));
    const auto bloomWords = quint32(hashField(0, elf::gnuHash.bloomSize));
    const auto bloomShift = quint32(hashField(0, elf::gnuHash.bloomShift));
    // An empty table: ld.so looks for nothing in the file.
    if (buckets == 0)
        return false;
    const quint32 hash = gnuHashOf(name);
    const auto bits = quint32(wordBytes * 8);
    const quint64 bloom =
        hashField(elf::gnuHash.size + wordBytes * ((hash / bits) & (bloomWords - 1)), bloomWord);
    // ld.so shifts the 32-bit hash by the count as written, which x86 and
    // AArch64 take modulo 32; C++ leaves a shift past the word undefined.
    const quint32 shifted = hash >> (bloomShift & 31);
    const quint64 mask = (quint64(1) << (hash % bits)) | (quint64(1) << (shifted % bits));
    if ((bloom & mask) != mask)
        return false;
    const qint64 entrySize = elf::hashEntry.width;
    const qint64 bucketsAt = elf::gnuHash.size + wordBytes * bloomWords;
    const qint64 chainAt = bucketsAt + entrySize * qint64(buckets);
    const quint32 first = hashWord32(bucketsAt + entrySize * qint64(hash % buckets));
    if (first == 0)
        return false;
    for (qint64 index = first; index < count(); ++index) {
        const qint64 at = chainAt + entrySize * (index - symbolOffset);
        if (at < 0 || at + entrySize > tables.hash.size())
            return false;
        const quint32 chained = hashWord32(at);
        if ((chained | 1) == (hash | 1) && isDefinedAs(int(index), name) && take(int(index)))
            return true;
        if (chained & 1)
            break;
    }
    return false;
}

// The System V table: buckets and one chain of symbol indexes, 0 ending it.
template <typename Take>
bool ElfSymbols::inSysvHash(const QByteArray& name, Take take) const
{
    const auto buckets = quint32(hashField(0, elf::sysvNbucket));
    const auto chains = quint32(hashField(0, elf::sysvNchain));
    // An empty table: ld.so looks for nothing in the file.
    if (buckets == 0)
        return false;
    const qint64 entrySize = elf::hashEntry.width;
    const qint64 bucketsAt = elf::sysvHashHeaderSize;
    quint32 index = hashWord32(bucketsAt + entrySize * qint64(sysvHashOf(name) % buckets));
    // A chain longer than the table loops: the file is lying.
    for (quint32 steps = 0; index != 0 && index < chains && steps < chains; ++steps) {
        if (isDefinedAs(int(index), name) && take(int(index)))
            return true;
        index = hashWord32(bucketsAt + entrySize * qint64(buckets) + entrySize * qint64(index));
    }
    return false;
}

template <typename Take>
bool ElfSymbols::findFirst(const QByteArray& name, Take take) const
{
    if (tables.hashKind == GnuHash)
        return inGnuHash(name, take);
    if (tables.hashKind == SysvHash)
        return inSysvHash(name, take);
    for (int i = 1; i < count(); ++i) {
        if (isDefinedAs(i, name) && take(i))
            return true;
    }
    return false;
}

bool ElfSymbols::defines(const QByteArray& name) const
{
    return findFirst(name, [](int) { return true; });
}

// ld.so's check_match (dl-lookup.c) for each symbol of the name: a need at
// a version binds that version's definition, or one of no version of its
// own (its index names none of the file's versions) unless either is
// hidden; a need of no version binds a name below the first own version,
// or else the one name at a version others may bind to by default.
bool ElfSymbols::binds(const ElfImport& wanted) const
{
    const bool versioned = wanted.version.hash != 0;
    int defaults = 0;
    const bool bound = findFirst(wanted.name, [&](int symbol) {
        const int index = versionIndex(symbol);
        // A file without versions gives each name as it is.
        if (index < 0)
            return true;
        const bool hidden = (index & elf::versymHidden) != 0;
        const auto own = quint16(index & ~elf::versymHidden);
        const ElfVersion here = tables.versions.value(own);
        if (versioned) {
            if (here.hash == wanted.version.hash && here.name == wanted.version.name)
                return true;
            return !wanted.version.hidden && here.hash == 0 && !hidden;
        }
        if (own < elf::verNdxFirstOwn)
            return true;
        if (!hidden)
            ++defaults;
        return false;
    });
    return bound || defaults == 1;
}

QList<ElfImport> ElfSymbols::imports() const
{
    QList<ElfImport> wanted;
    for (int i = 1; i < count(); ++i) {
        const elf::Symbol e = entry(i);
        if (e.defined() || e.binding() != elf::stbGlobal || tables.strings.at(int(e.name)) == '\0')
            continue;
        ElfImport import;
        import.name = QByteArray(tables.strings.constData() + e.name);
        import.symbol = quint32(i);
        const int index = versionIndex(i);
        // As ld.so: an index that names no version of the file needs none.
        if (index >= 0)
            import.version = tables.versions.value(quint16(index & ~elf::versymHidden));
        wanted << import;
    }
    return wanted;
}

// Each name made into text once, however many symbols share it.
template <typename Keep>
QStringList ElfSymbols::names(Keep keep) const
{
    QStringList list;
    QHash<quint32, QString> made;
    for (int i = 1; i < count(); ++i) {
        const elf::Symbol e = entry(i);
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
    return names([](const elf::Symbol& e) { return e.definesForOthers(); });
}

QStringList ElfSymbols::undefinedNames() const
{
    return names(
        [](const elf::Symbol& e) { return !e.defined() && e.binding() == elf::stbGlobal; });
}

} // namespace pluginhost
