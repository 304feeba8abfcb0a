#include "Common.h"
#include "FuzzBodies.h"
#include "FuzzCheck.h"

#include "BinaryFile.h"
#include "ElfFile.h"

#include <QtCore/QSet>

#include <cstdio>
#include <cstring>

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "elf";

// Every name the hash tables are asked for: the file's own, those it needs,
// and the two a Qt plugin must define. Never the empty name, which no
// reference binds by and no table lists.
QSet<QByteArray> namesToLookUp(const ElfFile& file)
{
    QSet<QByteArray> names{QByteArrayLiteral("qt_plugin_instance"),
                           QByteArrayLiteral("qt_plugin_query_metadata")};
    for (const QString& name :
         file.dynamicSymbols.definedNames() + file.dynamicSymbols.undefinedNames())
        names.insert(name.toUtf8());
    return names;
}

} // namespace

// The ELF reader, its symbol lookups through whichever hash table the file
// has, and the identity a loader checks first.
int elfReader(const uchar* data, size_t size)
{
    const auto length = qint64(size);
    const ByteSource source(data, length);
    const ElfFile file = readElfBytes(source);
    requireNamedDamage(file.problem, length, target);
    if (file.problem)
        return 0;

    // The identity a loader checks first is the header the reader read.
    const ElfIdentity identity = readElfIdentity(source);
    require(identity.valid, target, "a file whose structure holds has a valid identity");
    require(identity.wordSize == file.wordSize && identity.machine == file.machine, target,
            "the identity and the reader agree on the class and the machine");
    require(file.qtMetaDataOffset < 0 ||
                (file.qtMetaDataSize >= 0 && file.qtMetaDataOffset <= length &&
                 file.qtMetaDataSize <= length - file.qtMetaDataOffset),
            target, "Qt's section lies inside the file");

    // A lookup finds only what the table defines: no hash chain leads to a
    // symbol that is undefined, local or of another name.
    const QStringList defined = file.dynamicSymbols.definedNames();
    QSet<QString> definedSet;
    for (const QString& name : defined)
        definedSet.insert(name);
    for (const QByteArray& name : namesToLookUp(file)) {
        if (file.dynamicSymbols.defines(name) && !definedSet.contains(QString::fromUtf8(name))) {
            std::fprintf(stderr, "the name: \"%s\"\n", name.toHex().constData());
            broken(target, "a name the hash table finds is one the symbol table defines");
        }
    }

    // The view over the reader says the same, and reads Qt's block; it
    // takes the file for ELF by its magic, which the reader leaves to it.
    if (length < 4 || std::memcmp(data, elf::magic, 4) != 0)
        return 0;
    const BinaryFile binary = readBinaryBytes(source, QString());
    require(binary.format == BinaryFile::Elf && binary.problem.kind == file.problem.kind, target,
            "the view over the reader sees the same file");
    require(binary.needed() == file.needed && binary.exports() == defined, target,
            "the view over the reader names the same libraries and symbols");
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
