#include "FuzzBodies.h"
#include "FuzzCheck.h"
#include "ScratchFile.h"

#include "BinaryJson.h"
#include "ByteSource.h"
#include "MetaDataBlock.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <vector>

namespace pluginhost {
namespace fuzz {

namespace {

const char target[] = "metadata";

// A ByteSource reads a file 64 KB at a time: the input is placed so that
// its first bytes end the first block, where a marker or a header may
// straddle two.
constexpr int blockBytes = 64 * 1024;

bool same(const MetaDataBlock& a, const MetaDataBlock& b)
{
    return a.form == b.form && a.marked == b.marked && a.bytes == b.bytes;
}

// What one source finds, for both loaders, over the block's whole range
// and over its second half.
void checkBlocks(const ByteSource& memory, const ByteSource& file, qint64 from)
{
    const qint64 to = memory.size();
    for (const qint64 start : {from, from + (to - from) / 2}) {
        for (const MarkerOf loader : {MarkerOf::Qt56, MarkerOf::ThisQt}) {
            const MetaDataBlock inMemory = findMetaDataBlock(memory, start, to, loader);
            require(same(inMemory, findMetaDataBlock(file, start, to, loader)), target,
                    "a block is found the same in memory and a block at a time");
            require(inMemory.marked ||
                        (inMemory.form == MetaDataBlock::None && inMemory.bytes.isEmpty()),
                    target, "no marker, no block");
            if (inMemory.marked)
                require(hasAnyMetaDataMarker(memory), target, "a block found is a marker found");
            bool decoded = false;
            decodeMetaDataBlock(inMemory, &decoded);
            require(!decoded || inMemory.form != MetaDataBlock::None, target,
                    "only a block of a known form decodes");
        }
    }
    require(hasAnyMetaDataMarker(memory) == hasAnyMetaDataMarker(file), target,
            "a marker is seen the same in memory and a block at a time");
}

// Qt's binary JSON decoder on the bytes themselves: what it takes in, it
// writes back out as it reads it again.
void checkBinaryJson(const QByteArray& bytes)
{
    const QJsonDocument document = fromBinaryJson(bytes);
    if (!document.isObject())
        return;
    const QByteArray written = toBinaryJson(document.object());
    require(toBinaryJson(fromBinaryJson(written).object()) == written, target,
            "binary JSON reads back as it was written");
}

} // namespace

// The metadata block finder, for Qt 5.6's marker and this Qt's, and Qt's
// binary JSON decoder.
int metaData(const uchar* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    checkBinaryJson(input);
    const int shift = input.isEmpty() ? 0 : uchar(input.at(0)) % 32;
    const QByteArray padded = QByteArray(blockBytes - shift, '\0') + input;
    QFile file(writeScratchFile(QStringLiteral("metadata"), padded));
    require(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered), target,
            "the scratch file is written and opens");
    // Exactly the bytes, with nothing after them to hide a read past the end.
    const std::vector<uchar> exact(padded.cbegin(), padded.cend());
    const ByteSource memory(exact.data(), qint64(exact.size()));
    const ByteSource blocks(&file);
    // A loader looks past the first byte: here, past the padding.
    checkBlocks(memory, blocks, blockBytes - shift - 1);
    require(!blocks.changed(), target, "the scratch file does not change under its reader");
    return 0;
}

} // namespace fuzz
} // namespace pluginhost
