#ifndef ELFIMAGE_H
#define ELFIMAGE_H

// A 64-bit little-endian ELF file held in memory, as the compiler here
// writes one, for the harness to damage one field of: its sections found by
// name, its dynamic symbols by name, each record read and written whole.

#include <QtCore/QByteArray>

#include <elf.h>

#include <cstring>

class ElfImage {
public:
    explicit ElfImage(QByteArray file);

    const QByteArray& bytes() const { return data; }

    // The named section's header, or a zeroed one (sh_size 0) where the
    // file has none.
    Elf64_Shdr section(const char* name) const;
    // The offset of the named dynamic symbol's record, -1 where none.
    qint64 symbolRecord(const char* name) const;
    // The offset of that symbol's .gnu.version entry, -1 where none.
    qint64 versionEntry(const char* name) const;
    // The offset of the named string in .dynstr, -1 where none.
    qint64 dynamicString(const char* text) const;

    template <typename Record>
    Record read(qint64 offset) const
    {
        Record record{};
        std::memcpy(&record, data.constData() + offset, sizeof record);
        return record;
    }
    template <typename Record>
    void write(qint64 offset, const Record& record)
    {
        std::memcpy(data.data() + offset, &record, sizeof record);
    }
    // Reads the record at `offset`, lets `change` edit it, writes it back.
    template <typename Record, typename Change>
    void edit(qint64 offset, Change change)
    {
        Record record = read<Record>(offset);
        change(record);
        write(offset, record);
    }

private:
    qint64 symbolIndex(const char* name) const;

    QByteArray data;
};

#endif // ELFIMAGE_H
