#ifndef HOSTILEFILES_H
#define HOSTILEFILES_H

// Files whose every size is legal but whose tables multiply: many entries
// naming one long name, names that overlap, one table reached from many
// headers. Small on disk, each asks a careless reader for gigabytes.

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <ostream>

struct HostileFile {
    QByteArray bytes;
    // The tables ask for more than the file holds: the reader must call it
    // damaged. Otherwise it reads every entry, each shared name once.
    bool overBudget;
    int entries; // needed libraries or exports read back, where read
};

// Made only when a test asks: each one takes a moment to build.
struct HostileFileKind {
    const char* name;
    HostileFile (*make)();
};

QList<HostileFileKind> hostileFileKinds();

// Found by GoogleTest beside the type, to name a row by its kind.
inline void PrintTo(const HostileFileKind& kind, std::ostream* os)
{
    *os << kind.name;
}

#endif // HOSTILEFILES_H
