// What makes the library a Qt 5 plugin. moc writes this block and these entry
// points only up to Qt 5.11; from 5.12 on it writes a CBOR block that the
// host's Qt 5.6 loader cannot read. So the plugin supplies them itself, in
// the form Qt 5.6's moc gives them, whichever Qt 5 it is built with.

#include "PluginEntryPoints.h"
#include "TarnCfgRemPlugin.h"

#include <QtCore/QPointer>
#include <QtCore/qplugin.h>

namespace {

// Binary JSON stores an integral number or a boolean inline in its value
// word: bits 0-2 the type (1 bool, 2 number), bit 3 "integer stored inline",
// bit 4 "key is Latin-1", bits 5-31 the value.
constexpr unsigned int versionWord = 0x1au | (unsigned(QT_VERSION) << 5);
#if defined(QT_NO_DEBUG)
constexpr unsigned int debugWord = 0x11u;
#else
constexpr unsigned int debugWord = 0x11u | (1u << 5);
#endif

constexpr unsigned char byteOf(unsigned int word, int index)
{
    return static_cast<unsigned char>((word >> (8 * index)) & 0xffu);
}

static_assert(QT_VERSION < (1 << 27), "the version must fit the inline value");

} // namespace

// Little-endian throughout. The object's keys are sorted, as Qt sorts them:
// "IID", "MetaData", "className", "debug", "version".
// clang-format off
// The class name as a Latin-1 string value: 16-bit length, characters, padding to 4 bytes.
#define TARN_CLASS_NAME_VALUE \
    0x10, 0x00, 'T', 'a', 'r', 'n', 'C', 'f', 'g', 'R', 'e', 'm', 'P', 'l', 'u', 'g', 'i', 'n', 0x00, 0x00
QT_PLUGIN_METADATA_SECTION
static const unsigned char qt_pluginMetaData[] = {
    // Marker the loader searches for; the two spaces say binary JSON follows.
    'Q', 'T', 'M', 'E', 'T', 'A', 'D', 'A', 'T', 'A', ' ', ' ',
    // Document header: tag "qbjs", format version 1.
    'q', 'b', 'j', 's', 0x01, 0x00, 0x00, 0x00,
    // Top-level object: 156 bytes, 5 entries (length << 1 | is-object), offset table at 136.
    0x9c, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00,
    // "IID": Latin-1 string at offset 24.
    0x1b, 0x03, 0x00, 0x00, 0x03, 0x00, 'I', 'I', 'D', 0x00, 0x00, 0x00,
    TARN_CLASS_NAME_VALUE,
    // "MetaData": object at offset 60, empty (12 bytes, no entries).
    0x95, 0x07, 0x00, 0x00, 0x08, 0x00, 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x00, 0x00,
    0x0c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // "className": Latin-1 string at offset 88.
    0x1b, 0x0b, 0x00, 0x00, 0x09, 0x00, 'c', 'l', 'a', 's', 's', 'N', 'a', 'm', 'e', 0x00,
    TARN_CLASS_NAME_VALUE,
    // "debug": boolean, true only where the build is not a release build.
    byteOf(debugWord, 0), byteOf(debugWord, 1), byteOf(debugWord, 2), byteOf(debugWord, 3),
    0x05, 0x00, 'd', 'e', 'b', 'u', 'g', 0x00,
    // "version": QT_VERSION of the Qt built with, stored inline.
    byteOf(versionWord, 0), byteOf(versionWord, 1), byteOf(versionWord, 2), byteOf(versionWord, 3),
    0x07, 0x00, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0x00, 0x00, 0x00,
    // Offset table: where each entry starts within the object.
    0x0c, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00, 0x00,
    0x6c, 0x00, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00,
};
#undef TARN_CLASS_NAME_VALUE
// clang-format on

static_assert(sizeof qt_pluginMetaData == 176, "marker, document header and a 156-byte object");

extern "C" {

const char* qt_plugin_query_metadata()
{
    return reinterpret_cast<const char*>(qt_pluginMetaData);
}

QObject* qt_plugin_instance()
{
    // Guarded, not owning: it empties itself when the owner deletes the
    // object, and its own destruction at unload leaves a live object alone.
    static QPointer<QObject> instance;
    if (!instance)
        instance = new TarnCfgRemPlugin;
    return instance;
}

} // extern "C"
