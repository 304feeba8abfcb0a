#ifndef ELFSYMBOLS_H
#define ELFSYMBOLS_H

// A file's dynamic symbols as ld.so holds them: the symbol table and its
// strings as the file has them, and a name looked up through the file's
// hash table (GNU's where there is one, else System V's, else each symbol
// in turn), not gathered into text. Made by the ELF reader from tables it
// has checked: every name lies inside the strings and ends there.

#include "ElfFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace pluginhost {

class ElfSymbols {
public:
    enum HashKind { NoHash, GnuHash, SysvHash };
    struct Tables {
        QByteArray symbols; // the whole table, its null entry first
        QByteArray strings;
        QByteArray hash; // the table of `hashKind`
        HashKind hashKind = NoHash;
        elf::Form form{64, true};
    };

    ElfSymbols() = default;
    explicit ElfSymbols(Tables read);

    // A defined symbol of that name that others bind to (global, weak or GNU
    // unique; code or data with a value; not hidden), found as ld.so finds it.
    bool defines(const QByteArray& name) const;
    // Defined symbols others bind to, in table order.
    QStringList definedNames() const;
    // Undefined global (not weak) symbols, in table order.
    QStringList undefinedNames() const;

private:
    int count() const;
    elf::Symbol entry(int index) const;
    bool isDefinedAs(int index, const QByteArray& name) const;
    bool namedAt(quint32 offset, const QByteArray& name) const;
    bool inGnuHash(const QByteArray& name) const;
    bool inSysvHash(const QByteArray& name) const;
    quint64 hashField(qint64 at, const format::Field& field) const;
    quint32 hashWord32(qint64 at) const;
    template <typename Keep>
    QStringList names(Keep keep) const;

    Tables tables;
};

} // namespace pluginhost

#endif // ELFSYMBOLS_H
