/*
 * Serves byte ranges and searches from either a memory buffer or an open file. Memory requests go
 * straight to the buffer; small file reads and forward searches go through blockAt(), which keeps
 * a few aligned blocks, while large reads bypass them. The length is fixed at construction, so a
 * file that later comes up short yields zeros and sets a flag that is not cleared again. The const
 * methods move the file position and change the cache, so one source cannot serve two threads at
 * once.
 */
#include "ByteSource.h"

#include <QtCore/QFile>

#include <cstring>

namespace pluginhost {

namespace {

constexpr qint64 blockSize = qint64(64) * 1024;
constexpr int blockCount = 8;

} // namespace

ByteSource::ByteSource(const uchar* data, qint64 size)
    : memory(data)
    , length(data ? qMax<qint64>(size, 0) : 0)
{
}

ByteSource::ByteSource(QFile* input)
    : file(input)
    , length(input->size())
    , blocks(blockCount)
{
}

// For file sources only, with offset inside the length. The reference holds until a later call
// reuses its slot, so callers finish with one block before asking for the next.
const ByteSource::Block& ByteSource::blockAt(qint64 offset) const
{
    // Blocks start at multiples of 65536: offset 70000 lies 4464 bytes into the block at 65536. An
    // unused slot's start of -1 matches none.
    const qint64 start = offset - offset % blockSize;
    if (blocks.at(lastUsed).start == start)
        return blocks.at(lastUsed);
    for (int i = 0; i < blocks.size(); ++i) {
        if (blocks.at(i).start == start) {
            lastUsed = i;
            return blocks.at(i);
        }
    }
    // Slots are refilled in turn, not by last use: the ninth distinct block replaces the first one
    // loaded.
    lastUsed = nextVictim;
    Block& block = blocks[nextVictim];
    nextVictim = (nextVictim + 1) % blocks.size();
    const qint64 wanted = qMin(blockSize, length - start);
    block.start = start;
    block.bytes.resize(int(wanted));
    qint64 got = -1;
    if (file->seek(start))
        got = file->read(block.bytes.data(), wanted);
    if (got < wanted) {
        shrank = true;
        std::memset(block.bytes.data() + qMax<qint64>(got, 0), 0,
                    size_t(wanted - qMax<qint64>(got, 0)));
    }
    return block;
}

void ByteSource::read(qint64 offset, qint64 count, uchar* out) const
{
    Q_ASSERT(offset >= 0 && count >= 0 && count <= length - offset);
    // A read outside the source is a reader's fault; it gets zeros, never a
    // read past the buffer nor a loop over blocks that hold nothing.
    if (offset < 0 || count < 0 || count > length - offset) {
        std::memset(out, 0, size_t(qMax<qint64>(count, 0)));
        return;
    }
    if (memory) {
        std::memcpy(out, memory + offset, size_t(count));
        return;
    }
    // A whole table goes straight from the file, past the blocks a reader
    // goes back and forth in.
    if (count >= blockSize) {
        const qint64 got =
            file->seek(offset) ? file->read(reinterpret_cast<char*>(out), count) : -1;
        if (got < count) {
            shrank = true;
            std::memset(out + qMax<qint64>(got, 0), 0, size_t(count - qMax<qint64>(got, 0)));
        }
        return;
    }
    // A range may cross blocks: 10 bytes at 65530 take 6 from the first block and 4 from the next.
    while (count > 0) {
        const Block& block = blockAt(offset);
        const qint64 inBlock = offset - block.start;
        const qint64 take = qMin(count, qint64(block.bytes.size()) - inBlock);
        std::memcpy(out, block.bytes.constData() + inBlock, size_t(take));
        out += take;
        offset += take;
        count -= take;
    }
}

uchar ByteSource::byte(qint64 offset) const
{
    Q_ASSERT(offset >= 0 && offset < length);
    if (memory)
        return memory[offset];
    const Block& block = blockAt(offset);
    return uchar(block.bytes.at(int(offset - block.start)));
}

QByteArray ByteSource::bytes(qint64 offset, qint64 count) const
{
    if (offset < 0 || offset >= length || count <= 0)
        return QByteArray();
    // Clipped before read(), which fills every byte, with zeros if need be: at length 100, offset
    // 90 and count 20 give 10 bytes.
    QByteArray out(int(qMin(count, length - offset)), Qt::Uninitialized);
    read(offset, out.size(), reinterpret_cast<uchar*>(out.data()));
    return out;
}

qint64 ByteSource::indexOf(char value, qint64 from, qint64 to) const
{
    to = qMin(to, length);
    if (memory) {
        if (from < 0 || from >= to)
            return -1;
        const void* at = std::memchr(memory + from, value, size_t(to - from));
        return at ? static_cast<const uchar*>(at) - memory : -1;
    }
    for (qint64 offset = qMax<qint64>(from, 0); offset < to;) {
        const Block& block = blockAt(offset);
        const qint64 inBlock = offset - block.start;
        const qint64 count = qMin(qint64(block.bytes.size()) - inBlock, to - offset);
        const void* at = std::memchr(block.bytes.constData() + inBlock, value, size_t(count));
        if (at)
            return block.start + (static_cast<const char*>(at) - block.bytes.constData());
        offset += count;
    }
    return -1;
}

qint64 ByteSource::lastIndexOf(const QByteArray& marker, qint64 from, qint64 to) const
{
    const qint64 width = marker.size();
    from = qMax<qint64>(from, 0);
    to = qMin(to, length - width + 1);
    // Windows that overlap by the marker's width less one, from the end.
    for (qint64 end = to; end > from;) {
        // The extra width - 1 bytes let a marker starting at end - 1 be seen whole, so none is
        // missed where two windows meet.
        const qint64 start = qMax(from, end - blockSize);
        const QByteArray window = bytes(start, end - start + width - 1);
        const int at = window.lastIndexOf(marker);
        if (at >= 0 && start + at < end)
            return start + at;
        end = start;
    }
    return -1;
}

} // namespace pluginhost
