#ifndef MACHOFORMAT_H
#define MACHOFORMAT_H

// Mach-O, which Qt loads plugins from on macOS: only its first four bytes
// are read here, to tell the format; its records are not.

#include <QtCore/QByteArray>

namespace macho {

// MH_MAGIC, MH_MAGIC_64 and FAT_MAGIC, as a file's first bytes hold them in
// either byte order (a fat file's header is big-endian).
inline bool isMagic(const QByteArray& head)
{
    static const char* const magics[] = {"\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf", "\xce\xfa\xed\xfe",
                                         "\xcf\xfa\xed\xfe", "\xca\xfe\xba\xbe"};
    for (const char* magic : magics) {
        if (head == QByteArray(magic, 4))
            return true;
    }
    return false;
}

} // namespace macho

#endif // MACHOFORMAT_H
