/*
 * Resolves imports against tables filled beforehand: `starts` and `addressIndexes` run in
 * parallel, one element per name table entry, so the entry a name is found at also gives its
 * address index. Names and ordinals then meet in bindIndex(), which decides whether the address
 * table has that index and whether it forwards. Until setAddresses() has run, ordinals and names
 * that are present come back bound, with the address unknown.
 */
#include "PeExports.h"

#include <cstring>

namespace pluginhost {

void PeExports::setAddresses(quint32 base, qint64 count, const QHash<int, QString>& forwards)
{
    addressesRead = true;
    ordinalBase = base;
    addressCount = count;
    forwarders = forwards;
}

int PeExports::search(const QByteArray& name) const
{
    // As the loader compares: byte by byte, the name ending at its NUL.
    int low = 0;
    // An empty table makes this -1, so the loop never runs. Names out of order can be missed here,
    // though a matching hint still finds them.
    int high = starts.size() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int order = std::strcmp(text.constData() + starts.at(middle), name.constData());
        if (order == 0)
            return middle;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return -1;
}

bool PeExports::contains(const QByteArray& name) const
{
    return search(name) >= 0;
}

// An index into the address table binds where the table has it.
PeBinding PeExports::bindIndex(qint64 index) const
{
    PeBinding binding;
    if (!addressesRead || index < 0) {
        binding.bound = !addressesRead;
        binding.addressKnown = false;
        return binding;
    }
    binding.bound = index < addressCount;
    if (binding.bound)
        binding.forwardedTo = forwarders.value(int(index));
    return binding;
}

PeBinding PeExports::bindName(const QByteArray& name, int hint) const
{
    // The range test keeps the default -1, or a hint past the table, from indexing `starts`;
    // either falls back to the search.
    const bool hintNames = hint >= 0 && hint < starts.size() &&
                           std::strcmp(text.constData() + starts.at(hint), name.constData()) == 0;
    const int entry = hintNames ? hint : search(name);
    if (entry < 0)
        return PeBinding();
    const int index = addressIndexes.at(entry);
    if (index < 0) {
        // The name is there; where it leads could not be read.
        PeBinding binding;
        binding.bound = true;
        binding.addressKnown = false;
        return binding;
    }
    return bindIndex(index);
}

PeBinding PeExports::bindOrdinal(quint32 ordinal) const
{
    if (!addressesRead)
        return bindIndex(-1);
    // With base 5, ordinal 7 becomes index 2, while ordinal 4 binds to nothing.
    return ordinal < ordinalBase ? PeBinding() : bindIndex(qint64(ordinal) - ordinalBase);
}

QString PeExports::nameAt(int entry) const
{
    return QString::fromUtf8(text.constData() + starts.at(entry));
}

QStringList PeExports::names() const
{
    QStringList list;
    QHash<int, QString> made;
    for (const int start : starts) {
        auto known = made.constFind(start);
        // Entries sharing a start reuse one converted string, so a name repeated many times is
        // decoded once.
        if (known == made.constEnd())
            known = made.insert(start, QString::fromUtf8(text.constData() + start));
        list << known.value();
    }
    return list;
}

QMap<QString, QString> PeExports::forwardedNames() const
{
    QMap<QString, QString> named;
    for (int entry = 0; entry < starts.size(); ++entry) {
        const int index = addressIndexes.at(entry);
        // Where two forwarded entries have the same name, the later one's target replaces the
        // earlier.
        if (index >= 0 && forwarders.contains(index))
            named.insert(nameAt(entry), forwarders.value(index));
    }
    return named;
}

} // namespace pluginhost
