#include "Common.h"
#include "FuzzBodies.h"
#include "FuzzCheck.h"

#include "BinaryFile.h"
#include "CompilerKit.h"
#include "PeFile.h"

#include <QtCore/QSet>

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "pe";

// Names whose text is their bytes: one a decoding replaced a byte of is
// not the name the table holds, and is not looked up.
bool exact(const QString& name)
{
    return !name.contains(QChar(QChar::ReplacementCharacter));
}

// The export lookup against the table it searches: what it finds is in
// the table, and where the table is sorted as the loader's binary search
// needs, every name of it is found.
void checkExports(const PeFile& file)
{
    const QStringList names = file.exports.names();
    QSet<QString> named;
    bool sorted = true;
    QByteArray previous;
    for (const QString& name : names) {
        named.insert(name);
        const QByteArray bytes = name.toUtf8();
        sorted = sorted && exact(name) && previous <= bytes;
        previous = bytes;
    }
    for (const QString& name : names) {
        if (exact(name) && sorted)
            require(file.exports.contains(name.toUtf8()), target,
                    "a sorted name table's every name is found");
    }
    for (const QString& name : file.exports.forwardedNames().keys())
        require(named.contains(name), target, "a forwarded export is an exported name");
    const QByteArray absent = QByteArrayLiteral("qt_plugin_instance");
    if (file.exports.contains(absent))
        require(named.contains(QString::fromLatin1(absent)), target,
                "a name the lookup finds is in the name table");
}

// The kit is named with its evidence, or left unknown with the evidence
// that disagrees; never both.
void checkKit(const BinaryFile& binary)
{
    const KitFacts facts = kitOf(binary);
    if (facts.kit != Kit::Unknown)
        require(!facts.evidence.isEmpty() && facts.disagreement.isEmpty(), target,
                "a kit is named with its evidence and no disagreement");
    if (!facts.disagreement.isEmpty())
        require(facts.kit == Kit::Unknown, target,
                "evidence that disagrees leaves the kit unknown");
    if (facts.debug)
        require(!facts.debugEvidence.isEmpty(), target, "a debug build is named with its evidence");
}

} // namespace

// The PE reader: headers, sections, both import directories, the export
// directory and its lookups, the version resource; and the compiler kit
// read from all of it.
int peReader(const uchar* data, size_t size)
{
    const auto length = qint64(size);
    const ByteSource source(data, length);
    const PeFile file = readPeBytes(source);
    requireNamedDamage(file.problem, length, target);
    if (file.problem)
        return 0;
    require(file.importedDlls().size() == file.imports.size() &&
                file.delayLoadedDlls().size() == file.delayImports.size(),
            target, "each import directory's DLLs are its descriptors'");
    checkExports(file);

    const BinaryFile binary = readBinaryBytes(source, QString());
    if (binary.format != BinaryFile::Pe)
        return 0; // a PE header behind another format's magic
    require(binary.problem.kind == file.problem.kind && binary.pe.fileVersion == file.fileVersion,
            target, "the view over the reader sees the same file");
    checkKit(binary);
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
