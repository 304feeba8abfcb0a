// What makes the library a Qt 5 plugin. moc writes this block and these entry
// points only up to Qt 5.11; from 5.12 on it writes a CBOR block that the
// host's Qt 5.6 loader cannot read. So the plugin supplies them itself, in
// the form Qt 5.6's moc gives them, whichever Qt 5 it is built with.

#include "PluginEntryPoints.h"
#include "TarnCfgRemPlugin.h"

#include <QtCore/QPointer>
#include <QtCore/qplugin.h>

namespace {

// Enums and macros, which every host kit evaluates at compile time (MSVC
// 2013 has no compile-time functions): the block must stay constant data in
// the file, where the loader reads it.

// Binary JSON's value word: bits 0-2 the type, bit 3 "Latin-1 string or
// integer stored inline", bit 4 "key is Latin-1", bits 5-31 the value: the
// inline number or boolean, or where the value's data starts in the object.
enum ValueType { boolType = 1, numberType = 2, stringType = 3, objectType = 5 };

static_assert(QT_VERSION < (1 << 27), "the version must fit the inline value");
#if defined(QT_NO_DEBUG)
enum { debugBuild = 0 };
#else
enum { debugBuild = 1 };
#endif

enum EntryLayout : unsigned int {
    // Each entry's size: value word, key (16-bit length, characters, padding
    // to 4 bytes), then the value's own data, if any.
    iidSize = 4 + 8 + 20,
    classNameSize = 4 + 12 + 20,
    versionSize = 4 + 12,
    debugSize = 4 + 8,
    metaDataSize = 4 + 12 + 12,
    objectHeaderSize = 12,
    // Where each entry starts in the object. moc lays out the release block
    // in the order it inserts the keys; its debug block has "debug" taken out
    // and put back, which compacts the object into key order.
    iidAt = objectHeaderSize,
#if defined(QT_NO_DEBUG)
    classNameAt = iidAt + iidSize,
    versionAt = classNameAt + classNameSize,
    debugAt = versionAt + versionSize,
    metaDataAt = debugAt + debugSize,
    tableAt = metaDataAt + metaDataSize
#else
    metaDataAt = iidAt + iidSize,
    classNameAt = metaDataAt + metaDataSize,
    debugAt = classNameAt + classNameSize,
    versionAt = debugAt + debugSize,
    tableAt = versionAt + versionSize
#endif
};
static_assert(tableAt == 136, "five entries after the object header");

} // namespace

// Little-endian throughout.
// clang-format off
#define TARN_VALUE_WORD(type, latin1OrInline, value) \
    (static_cast<unsigned int>(type) | ((latin1OrInline) ? 0x08u : 0u) | 0x10u | \
     (static_cast<unsigned int>(value) << 5))
#define TARN_BYTE(word, index) static_cast<unsigned char>(((word) >> (8 * (index))) & 0xffu)
#define TARN_WORD(word) TARN_BYTE(word, 0), TARN_BYTE(word, 1), TARN_BYTE(word, 2), TARN_BYTE(word, 3)
// The class name as a Latin-1 string value: 16-bit length, characters, padding to 4 bytes.
#define TARN_CLASS_NAME_VALUE \
    0x10, 0x00, 'T', 'a', 'r', 'n', 'C', 'f', 'g', 'R', 'e', 'm', 'P', 'l', 'u', 'g', 'i', 'n', 0x00, 0x00
#define TARN_IID_ENTRY \
    TARN_WORD(TARN_VALUE_WORD(stringType, true, iidAt + 12)), \
    0x03, 0x00, 'I', 'I', 'D', 0x00, 0x00, 0x00, \
    TARN_CLASS_NAME_VALUE
#define TARN_CLASS_NAME_ENTRY \
    TARN_WORD(TARN_VALUE_WORD(stringType, true, classNameAt + 16)), \
    0x09, 0x00, 'c', 'l', 'a', 's', 's', 'N', 'a', 'm', 'e', 0x00, \
    TARN_CLASS_NAME_VALUE
// QT_VERSION of the Qt built with, stored inline.
#define TARN_VERSION_ENTRY \
    TARN_WORD(TARN_VALUE_WORD(numberType, true, QT_VERSION)), \
    0x07, 0x00, 'v', 'e', 'r', 's', 'i', 'o', 'n', 0x00, 0x00, 0x00
// True only where the build is not a release build.
#define TARN_DEBUG_ENTRY \
    TARN_WORD(TARN_VALUE_WORD(boolType, false, debugBuild)), \
    0x05, 0x00, 'd', 'e', 'b', 'u', 'g', 0x00
// An empty object: 12 bytes, and its header word 0, as moc writes an object
// it never filled (Qt 5.15's writer sets the object bit there).
#define TARN_META_DATA_ENTRY \
    TARN_WORD(TARN_VALUE_WORD(objectType, false, metaDataAt + 16)), \
    0x08, 0x00, 'M', 'e', 't', 'a', 'D', 'a', 't', 'a', 0x00, 0x00, \
    0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00

// moc puts this word into the section beside the block, to align it. Under
// MSVC's section macro nothing marks it used, and clang-cl, unlike MSVC,
// warns of that; declared as moc declares it, it lands where moc's lands.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-const-variable"
#endif
QT_PLUGIN_METADATA_SECTION const uint qt_section_alignment_dummy = 42;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

QT_PLUGIN_METADATA_SECTION
static const unsigned char qt_pluginMetaData[] = {
    // Marker the loader searches for; the two spaces say binary JSON follows.
    'Q', 'T', 'M', 'E', 'T', 'A', 'D', 'A', 'T', 'A', ' ', ' ',
    // Document header: tag "qbjs", format version 1.
    'q', 'b', 'j', 's', 0x01, 0x00, 0x00, 0x00,
    // Top-level object: 156 bytes, 5 entries (length << 1 | is-object), then the offset table.
    0x9c, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, TARN_WORD(tableAt),
#if defined(QT_NO_DEBUG)
    TARN_IID_ENTRY, TARN_CLASS_NAME_ENTRY, TARN_VERSION_ENTRY, TARN_DEBUG_ENTRY, TARN_META_DATA_ENTRY,
#else
    TARN_IID_ENTRY, TARN_META_DATA_ENTRY, TARN_CLASS_NAME_ENTRY, TARN_DEBUG_ENTRY, TARN_VERSION_ENTRY,
#endif
    // Offset table, sorted by key: "IID", "MetaData", "className", "debug", "version".
    TARN_WORD(iidAt), TARN_WORD(metaDataAt), TARN_WORD(classNameAt), TARN_WORD(debugAt),
    TARN_WORD(versionAt),
};
#undef TARN_META_DATA_ENTRY
#undef TARN_DEBUG_ENTRY
#undef TARN_VERSION_ENTRY
#undef TARN_CLASS_NAME_ENTRY
#undef TARN_IID_ENTRY
#undef TARN_CLASS_NAME_VALUE
#undef TARN_WORD
#undef TARN_BYTE
#undef TARN_VALUE_WORD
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
    // Built on first use with no lock, as moc's own plugins build theirs,
    // and MSVC 2013 builds it with no guard at all: callers must not enter
    // from two threads at once. Qt 5.6's QPluginLoader::instance() calls
    // this with no lock held; the host's loader calls it from one thread.
#if defined(_MSC_VER)
#pragma warning(suppress : 4640)
#endif
    static QPointer<QObject> instance;
    if (!instance)
        instance = new TarnCfgRemPlugin;
    return instance;
}

} // extern "C"
