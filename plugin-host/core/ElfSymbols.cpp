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

bool ElfSymbols::isDefinedAs(int index, const QByteArray& name) const
{
    if (index <= 0 || index >= count())
        return false;
    const elf::Symbol e = entry(index);
    return e.defined() && e.bindsForOthers() && namedAt(e.name, name);
}

// The GNU table: a Bloom filter, buckets of symbol indexes, and a chain of
// hashes whose low bit ends each bucket's run.
bool ElfSymbols::inGnuHash(const QByteArray& name) const
{
    const format::Field& bloomWord = tables.form.records().word;
    const qint64 wordBytes = bloomWord.width;
    const auto buckets = quint32(hashField(0, elf::gnuHash.nbuckets));
    const auto symbolOffset = quint32(hashField(0, elf::gnuHash.symoffset));
    const auto bloomWords = quint32(hashField(0, elf::gnuHash.bloomSize));
    const auto bloomShift = quint32(hashField(0, elf::gnuHash.bloomShift));
    const quint32 hash = gnuHashOf(name);
    const auto bits = quint32(wordBytes * 8);
    const quint64 bloom =
        hashField(elf::gnuHash.size + wordBytes * ((hash / bits) % bloomWords), bloomWord);
    // ld.so shifts the 32-bit hash by the count modulo 32, as the machine
    // takes it: a shift of 32 or more is the shift 32 less (dlsym agrees).
    const quint64 mask =
        (quint64(1) << (hash % bits)) | (quint64(1) << ((hash >> (bloomShift % 32)) % bits));
    if ((bloom & mask) != mask)
        return false;
    const qint64 entrySize = elf::hashEntry.width;
    const qint64 bucketsAt = elf::gnuHash.size + wordBytes * bloomWords;
    const qint64 chainAt = bucketsAt + entrySize * qint64(buckets);
    for (quint32 index = hashWord32(bucketsAt + entrySize * qint64(hash % buckets));
         index >= symbolOffset && index < quint32(count()); ++index) {
        const quint32 chained = hashWord32(chainAt + entrySize * qint64(index - symbolOffset));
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
    const auto buckets = quint32(hashField(0, elf::sysvNbucket));
    const auto chains = quint32(hashField(0, elf::sysvNchain));
    const qint64 entrySize = elf::hashEntry.width;
    const qint64 bucketsAt = elf::sysvHashHeaderSize;
    quint32 index = hashWord32(bucketsAt + entrySize * qint64(sysvHashOf(name) % buckets));
    // A chain longer than the table loops: the file is lying.
    for (quint32 steps = 0; index != 0 && index < chains && steps < chains; ++steps) {
        if (isDefinedAs(int(index), name))
            return true;
        index = hashWord32(bucketsAt + entrySize * qint64(buckets) + entrySize * qint64(index));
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
    return names([](const elf::Symbol& e) { return e.defined() && e.bindsForOthers(); });
}

QStringList ElfSymbols::undefinedNames() const
{
    return names(
        [](const elf::Symbol& e) { return !e.defined() && e.binding() == elf::stbGlobal; });
}

} // namespace pluginhost
