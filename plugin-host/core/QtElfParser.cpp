#include "QtElfParser.h"

#include "ElfFormat.h"

namespace pluginhost {

namespace {

QtElfReading refused(QtElfReading::Outcome outcome, const QString& why)
{
    QtElfReading reading;
    reading.outcome = outcome;
    reading.why = why;
    return reading;
}

QtElfReading corrupt(const QString& why)
{
    return refused(QtElfReading::Corrupt, why);
}

// Qt reads every field in place, from a file it has mapped whole.
struct MappedFields {
    const ByteSource& source;
    bool little;

    quint64 at(qint64 record, const format::Field& field) const
    {
        // Past the file's end Qt reads what lies beyond; here, zeros.
        QByteArray bytes = source.bytes(record, field.offset + field.width);
        bytes.append(QByteArray(int(field.offset + field.width) - bytes.size(), '\0'));
        return format::decode(reinterpret_cast<const uchar*>(bytes.constData()), field, little);
    }
};

} // namespace

QtElfReading readAsQtElfParser(const ByteSource& source, int wordSize)
{
    const auto fdlen = quint64(source.size());
    if (fdlen < 64)
        return refused(QtElfReading::NotElf, QStringLiteral("file too small"));
    if (source.bytes(0, 4) != QByteArray(elf::magic))
        return refused(QtElfReading::NotElf, QString());
    const uchar fileClass = source.byte(4);
    if (fileClass != 1 && fileClass != 2)
        return corrupt(QStringLiteral("odd cpu architecture"));
    if ((fileClass == 1 ? 32 : 64) != wordSize)
        return corrupt(QStringLiteral("wrong cpu architecture"));
    if (source.byte(5) == 0)
        return corrupt(QStringLiteral("odd endianness"));
    // Any byte order but 1 is big endian to Qt.
    const MappedFields read{source, source.byte(5) == 1};
    const elf::Layout& layout = elf::layout(wordSize);
    const elf::HeaderLayout& header = layout.header;
    const elf::SectionHeaderLayout& section = layout.sectionHeader;

    const quint64 shoff = read.at(0, header.shoff);
    // Qt names the header's own size e_shsize.
    if (read.at(0, header.ehsize) > fdlen)
        return corrupt(QStringLiteral("unexpected e_shsize"));
    const quint64 shentsize = read.at(0, header.shentsize);
    if (shentsize % 4 != 0)
        return corrupt(QStringLiteral("unexpected e_shentsize"));
    const quint64 shnum = read.at(0, header.shnum);
    const quint64 shstrndx = read.at(0, header.shstrndx);
    // In 32 bits, as Qt multiplies them.
    if (quint32(shnum * shentsize) > fdlen)
        return corrupt(QStringLiteral("announced %1 sections, each %2 bytes, exceed file size")
                           .arg(shnum)
                           .arg(shentsize));
    // Offsets are as wide as the reading Qt's words, and wrap as they do.
    const quint64 wordMask = wordSize == 64 ? ~quint64(0) : quint64(0xffffffff);
    const quint64 stringsHeader = (shoff + shentsize * shstrndx) & wordMask;
    if (stringsHeader + shentsize > fdlen || stringsHeader % 4 != 0 || stringsHeader == 0)
        return corrupt(QStringLiteral("shstrtab section header seems to be at %1")
                           .arg(QString::number(stringsHeader, 16)));
    // Qt keeps the string table's offset in an int.
    const auto strings = qint32(read.at(qint64(stringsHeader), section.offset));
    // Qt 5.6 names the place of the table's header there, Qt 5.15 the table's own.
    const quint64 named =
        QT_VERSION < QT_VERSION_CHECK(5, 7, 0) ? stringsHeader : quint64(quint32(strings));
    if (quint32(strings) + quint32(shentsize) >= fdlen || strings == 0)
        return corrupt(
            QStringLiteral("string table seems to be at %1").arg(QString::number(named, 16)));

    for (quint64 i = 0; i < shnum; ++i) {
        const auto at = qint64((shoff + i * shentsize) & wordMask);
        const auto name = quint32(read.at(at, section.name));
        // Summed in 32 bits, as Qt adds its int and the name's offset.
        const quint32 nameAt = quint32(strings) + name;
        if (name == 0)
            continue;
        if (nameAt > fdlen)
            return corrupt(
                QStringLiteral("section name %1 of %2 behind end of file").arg(i).arg(shnum));
        QByteArray sectionName = source.bytes(nameAt, 12);
        sectionName.truncate(sectionName.indexOf('\0') < 0 ? 12 : sectionName.indexOf('\0'));
        const bool metaData = sectionName == QByteArrayLiteral(".qtmetadata");
        if (!metaData && sectionName != QByteArrayLiteral(".rodata"))
            continue;
        if ((read.at(at, section.type) & 1) == 0) {
            if (!metaData)
                return corrupt(QStringLiteral("empty .rodata. not a library."));
            continue; // not program data: passed over
        }
        const quint64 offset = read.at(at, section.offset);
        const quint64 size = read.at(at, section.sectionSize);
        if (offset == 0 || ((offset + size) & wordMask) > fdlen || size < 1)
            return corrupt(QStringLiteral("missing section data. This is not a library."));
        if (metaData) {
            QtElfReading reading;
            reading.outcome = QtElfReading::MetaDataSection;
            reading.offset = qint64(offset);
            reading.size = qint64(size) - 1;
            return reading;
        }
    }
    return QtElfReading();
}

QString qtElfParserError(const QtElfReading& reading, const QString& file)
{
    if (reading.outcome == QtElfReading::NotElf)
        return reading.why.isEmpty()
                   ? QStringLiteral("'%1' is not an ELF object").arg(file)
                   : QStringLiteral("'%1' is not an ELF object (%2)").arg(file, reading.why);
    return QStringLiteral("'%1' is an invalid ELF object (%2)").arg(file, reading.why);
}

} // namespace pluginhost
