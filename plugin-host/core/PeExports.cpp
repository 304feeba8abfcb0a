#include "PeExports.h"

#include <cstring>

namespace pluginhost {

bool PeExports::contains(const QByteArray& name) const
{
    // As the loader compares: byte by byte, the name ending at its NUL.
    int low = 0;
    int high = starts.size() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int order = std::strcmp(text.constData() + starts.at(middle), name.constData());
        if (order == 0)
            return true;
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

QStringList PeExports::names() const
{
    QStringList list;
    QHash<int, QString> made;
    for (const int start : starts) {
        auto known = made.constFind(start);
        if (known == made.constEnd())
            known = made.insert(start, QString::fromUtf8(text.constData() + start));
        list << known.value();
    }
    return list;
}

} // namespace pluginhost
