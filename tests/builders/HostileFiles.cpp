#include "HostileFiles.h"

#include "ElfBuilder.h"
#include "ElfFormat.h"
#include "PeBuilder.h"
#include "PeFormat.h"

namespace {

// One string, shared by every entry of a spec as the file shares it.
QStringList copies(int count, int length)
{
    const QString name(length, QLatin1Char('n'));
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << name;
    return names;
}

quint64 fieldOf(const QByteArray& bytes, qint64 record, const format::Field& field)
{
    return format::decode(reinterpret_cast<const uchar*>(bytes.constData()) + record, field, true);
}

// 20,000 needed libraries, all one 64 KB name.
HostileFile neededSharingOneName()
{
    ElfSpec spec;
    spec.needed = copies(20000, 65535);
    return {buildElf(spec).bytes, false, 20000};
}

// 40,000 symbols sharing one 64 KB name, and the same with each name one
// byte further into it: as many distinct names, nearly as long.
HostileFile symbols(bool overlapping)
{
    ElfSpec spec;
    spec.exports = copies(40000, 65535);
    BuiltElf elf = buildElf(spec);
    if (overlapping) {
        const elf::SymbolLayout& symbol = elf.layout.records->symbol;
        const auto first =
            qint64(fieldOf(elf.bytes, elf.layout.symbols + symbol.size, symbol.name));
        for (int i = 0; i < 40000; ++i)
            patchField(elf.bytes, elf.layout.symbols + symbol.size * (i + 1), symbol.name,
                       quint64(first + i));
    }
    return {elf.bytes, overlapping, 40000};
}

// 4,095 import descriptors sharing one table of 100,000 functions.
HostileFile importsSharingOneTable()
{
    PeSpec spec;
    PeImportSpec big{QStringLiteral("A.dll"), {}, {}, false};
    for (int i = 0; i < 100000; ++i)
        big.functions << QStringLiteral("F%1").arg(i);
    spec.imports << big;
    for (int i = 1; i < 4095; ++i)
        spec.imports << PeImportSpec{
            QStringLiteral("B%1.dll").arg(i), {QStringLiteral("F")}, {}, false};
    BuiltPe pe = buildPe(spec);
    const pe::ImportDescriptorLayout& descriptor = pe::importDescriptor;
    const quint64 table =
        fieldOf(pe.bytes, pe.layout.importDirectory, descriptor.importLookupTable);
    for (int i = 1; i < 4095; ++i)
        patchField(pe.bytes, pe.layout.importDirectory + descriptor.size * i,
                   descriptor.importLookupTable, table);
    return {pe.bytes, true, 0};
}

// 200,000 exported names, all one 32 KB name.
HostileFile exportsSharingOneName()
{
    PeSpec spec;
    for (const QString& name : copies(200000, 32767))
        spec.exports << PeExportSpec{name, QString()};
    return {buildPe(spec).bytes, false, 200000};
}

} // namespace

QList<HostileFileKind> hostileFileKinds()
{
    return {{"elfNeededSharingOneName", &neededSharingOneName},
            {"elfSymbolsSharingOneName", [] { return symbols(false); }},
            {"elfSymbolsWithOverlappingNames", [] { return symbols(true); }},
            {"peImportsSharingOneTable", &importsSharingOneTable},
            {"peExportsSharingOneName", &exportsSharingOneName}};
}
