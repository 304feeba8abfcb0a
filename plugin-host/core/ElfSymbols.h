#ifndef ELFSYMBOLS_H
#define ELFSYMBOLS_H

// A file's dynamic symbols as ld.so holds them: the symbol table and its
// strings as the file has them, and a name looked up through the file's
// hash table (GNU's where there is one, else System V's, else each symbol
// in turn), not gathered into text. Made by the ELF reader from tables it
// has checked: every name lies inside the strings and ends there.

#include "ElfFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace pluginhost {

// A symbol version as ld.so holds it for a file (l_versions): one the file
// defines (DT_VERDEF, its own name left out) or needs of a library
// (DT_VERNEED), by the index .gnu.version gives its symbols.
struct ElfVersion {
    QByteArray name;
    quint32 hash = 0; // as written; 0 names no version
    bool hidden = false;
    QByteArray file; // a need's library, as DT_NEEDED names it; empty for a definition
};

// A name the file needs bound, at the version it needs, if any.
struct ElfImport {
    QByteArray name;
    ElfVersion version;
    quint32 symbol = 0; // its index in the table, as relocations name it

    // "name@VERSION", or the name alone.
    QString text() const;
};

class ElfSymbols {
public:
    enum HashKind { NoHash, GnuHash, SysvHash };
    struct Tables {
        QByteArray symbols; // the whole table, its null entry first
        QByteArray strings;
        QByteArray hash; // the table of `hashKind`
        HashKind hashKind = NoHash;
        elf::Form form{64, true};
        // .gnu.version, an index per symbol; empty where the file has none.
        QByteArray versionIndexes;
        QHash<quint16, ElfVersion> versions;
    };

    ElfSymbols() = default;
    explicit ElfSymbols(Tables read);

    // A defined symbol of that name that others bind to (global, weak or GNU
    // unique; code or data with a value; not hidden), found as ld.so finds
    // it, at whatever version.
    bool defines(const QByteArray& name) const;
    // Whether ld.so binds `wanted` here, at the version it needs: the
    // version's own definition, or one of no version of its own.
    bool binds(const ElfImport& wanted) const;
    // Whether the file has .gnu.version: without it ld.so takes every name
    // as unversioned.
    bool hasVersions() const { return !tables.versionIndexes.isEmpty(); }
    // What the file needs bound: its undefined global symbols, each at
    // its version.
    QList<ElfImport> imports() const;
    // Defined symbols others bind to, in table order.
    QStringList definedNames() const;
    // Undefined global (not weak) symbols, in table order.
    QStringList undefinedNames() const;

private:
    int count() const;
    elf::Symbol entry(int index) const;
    bool isDefinedAs(int index, const QByteArray& name) const;
    bool namedAt(quint32 offset, const QByteArray& name) const;
    // Each symbol the file's hash table leads `name` to, until `take`
    // takes one.
    template <typename Take>
    bool findFirst(const QByteArray& name, Take take) const;
    template <typename Take>
    bool inGnuHash(const QByteArray& name, Take take) const;
    template <typename Take>
    bool inSysvHash(const QByteArray& name, Take take) const;
    // -1 where the file has no .gnu.version.
    int versionIndex(int symbol) const;
    quint64 hashField(qint64 at, const format::Field& field) const;
    quint32 hashWord32(qint64 at) const;
    template <typename Keep>
    QStringList names(Keep keep) const;

    Tables tables;
};

} // namespace pluginhost

#endif // ELFSYMBOLS_H
