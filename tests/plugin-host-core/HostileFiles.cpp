#include "HostileFiles.h"

#include "ElfBuilder.h"
#include "PeBuilder.h"

#include <QtCore/QtEndian>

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

void put32(QByteArray& bytes, qint64 at, quint32 value)
{
    qToLittleEndian(value, reinterpret_cast<uchar*>(bytes.data() + at));
}

quint32 get32(const QByteArray& bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData() + at));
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
        const qint64 first = get32(elf.bytes, elf.layout.symbols + 24);
        for (int i = 0; i < 40000; ++i)
            put32(elf.bytes, elf.layout.symbols + qint64(24) * (i + 1), quint32(first + i));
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
    const quint32 table = get32(pe.bytes, pe.layout.importDirectory);
    for (int i = 1; i < 4095; ++i)
        put32(pe.bytes, pe.layout.importDirectory + qint64(20) * i, table);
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
