#ifndef PEIMAGE_H
#define PEIMAGE_H

// A 32-bit PE file held in memory, as the MinGW build writes one, for the
// harness to damage one field of: addresses turned into file offsets, the
// export directory and the import descriptors found, each record read and
// written whole.

#include <QtCore/QByteArray>

#include <windows.h>

#include <cstring>

class PeImage {
public:
    explicit PeImage(QByteArray file);

    const QByteArray& bytes() const { return data; }

    // The file offset of a relative virtual address, -1 where no section holds it.
    qint64 offset(quint32 rva) const;
    const char* textAt(quint32 rva) const { return data.constData() + offset(rva); }

    // The export directory's offset, -1 where none.
    qint64 exportDirectory() const;
    // The offset of the import descriptor of `dll`, -1 where none.
    qint64 importOf(const char* dll) const;

    template <typename Record>
    Record read(qint64 at) const
    {
        Record record{};
        std::memcpy(&record, data.constData() + at, sizeof record);
        return record;
    }
    template <typename Record>
    void write(qint64 at, const Record& record)
    {
        std::memcpy(data.data() + at, &record, sizeof record);
    }

private:
    IMAGE_NT_HEADERS32 headers() const;

    QByteArray data;
};

#endif // PEIMAGE_H
