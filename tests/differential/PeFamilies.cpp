#include "Families.h"

#include "PeImage.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <functional>

namespace {

QByteArray contents(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("differential: cannot read %s", path);
    return file.readAll();
}

QString fileName(const char* path)
{
    return QFileInfo(QString::fromLocal8Bit(path)).fileName();
}

// The export tables of a DLL, where they lie in the file.
struct Exports {
    qint64 directory;
    IMAGE_EXPORT_DIRECTORY header;
    qint64 names, ordinals, functions;
};

Exports exportsOf(const PeImage& image)
{
    Exports e;
    e.directory = image.exportDirectory();
    e.header = image.read<IMAGE_EXPORT_DIRECTORY>(e.directory);
    e.names = image.offset(e.header.AddressOfNames);
    e.ordinals = image.offset(e.header.AddressOfNameOrdinals);
    e.functions = image.offset(e.header.AddressOfFunctions);
    return e;
}

const char* exportName(const PeImage& image, const Exports& e, quint32 i)
{
    return image.textAt(image.read<DWORD>(e.names + qint64(4) * i));
}

int nameIndex(const PeImage& image, const char* name)
{
    const Exports e = exportsOf(image);
    for (quint32 i = 0; i < e.header.NumberOfNames; ++i) {
        if (std::strcmp(exportName(image, e, i), name) == 0)
            return int(i);
    }
    return -1;
}

// The plugin's imports from TarnCfg.dll: each entry of its lookup table and
// of its address table, which the file holds alike until the loader binds.
struct Import {
    qint64 lookup, address;
    DWORD entry;
};

QList<Import> importsOf(const PeImage& plugin)
{
    const qint64 at = plugin.importOf(TARNCFG_DLL);
    if (at < 0)
        qFatal("differential: the plugin imports nothing from %s", TARNCFG_DLL);
    const auto descriptor = plugin.read<IMAGE_IMPORT_DESCRIPTOR>(at);
    QList<Import> imports;
    const qint64 lookup = plugin.offset(descriptor.OriginalFirstThunk);
    const qint64 address = plugin.offset(descriptor.FirstThunk);
    for (qint64 i = 0;; ++i) {
        const auto entry = plugin.read<DWORD>(lookup + qint64(4) * i);
        if (entry == 0)
            return imports;
        imports.append({lookup + qint64(4) * i, address + qint64(4) * i, entry});
    }
}

// The first import by name, the one each row damages or damages for.
Import firstImport(const PeImage& plugin)
{
    return importsOf(plugin).first();
}

const char* importedName(const PeImage& plugin, const Import& import)
{
    return plugin.textAt(import.entry) + 2; // after its hint
}

void setEntry(PeImage& plugin, const Import& import, DWORD entry)
{
    plugin.write<DWORD>(import.lookup, entry);
    plugin.write<DWORD>(import.address, entry);
}

void setHint(PeImage& plugin, const Import& import, WORD hint)
{
    plugin.write<WORD>(plugin.offset(import.entry), hint);
}

// Each import's hint set to its name's index in `library`'s table, as a
// linker writes hints against the DLL it links with.
void hintsFor(PeImage& plugin, const PeImage& library)
{
    for (const Import& import : importsOf(plugin)) {
        if (IMAGE_SNAP_BY_ORDINAL32(import.entry))
            continue;
        const int index = nameIndex(library, importedName(plugin, import));
        if (index >= 0)
            setHint(plugin, import, WORD(index));
    }
}

using Damage = std::function<void(PeImage& plugin, PeImage& library)>;

struct Row {
    const char* name;
    Damage damage;
    const char* apart = nullptr;
};

QList<DiffCase> casesOf(const QList<Row>& rows)
{
    QList<DiffCase> cases;
    for (const Row& row : rows) {
        PeImage plugin(contents(TARNCFGREMPLUGIN_FILE));
        PeImage library(contents(TARNCFG_FILE));
        row.damage(plugin, library);
        DiffCase made;
        made.name = QLatin1String(row.name);
        made.plugin = fileName(TARNCFGREMPLUGIN_FILE);
        made.pluginBytes = plugin.bytes();
        made.library = fileName(TARNCFG_FILE);
        made.libraryBytes = library.bytes();
        if (row.apart != nullptr)
            made.apart = QLatin1String(row.apart);
        cases.append(made);
    }
    return cases;
}

DWORD byOrdinal(DWORD ordinal)
{
    return IMAGE_ORDINAL_FLAG32 | ordinal;
}

// The plugin's imports from TarnCfg.dll: by name, by ordinal, and the hint.
QList<DiffCase> peImports()
{
    return casesOf({
        {"intact", [](PeImage&, PeImage&) {}},
        {"name-renamed",
         [](PeImage& plugin, PeImage&) {
             const Import import = firstImport(plugin);
             plugin.write<char>(plugin.offset(import.entry) + 2, 'X');
         }},
        {"by-ordinal",
         [](PeImage& plugin, PeImage& library) {
             const Import import = firstImport(plugin);
             const Exports e = exportsOf(library);
             const int index = nameIndex(library, importedName(plugin, import));
             const auto ordinal = library.read<WORD>(e.ordinals + qint64(2) * index);
             setEntry(plugin, import, byOrdinal(e.header.Base + ordinal));
         }},
        {"ordinal-past-table",
         [](PeImage& plugin, PeImage&) { setEntry(plugin, firstImport(plugin), byOrdinal(999)); }},
        {"ordinal-below-base",
         [](PeImage& plugin, PeImage& library) {
             setEntry(plugin, firstImport(plugin), byOrdinal(exportsOf(library).header.Base - 1));
         }},
        {"hint-wrong",
         [](PeImage& plugin, PeImage& library) {
             const Import import = firstImport(plugin);
             const int index = nameIndex(library, importedName(plugin, import));
             const auto count = int(exportsOf(library).header.NumberOfNames);
             setHint(plugin, import, WORD((index + 1) % count));
         }},
        {"hint-past-table",
         [](PeImage& plugin, PeImage&) { setHint(plugin, firstImport(plugin), 0xffff); }},
    });
}

// Swaps two entries of the name table, each name keeping its function: the
// table out of the order the loader's search by halves needs.
void swapNames(PeImage& library, int i, int j)
{
    const Exports e = exportsOf(library);
    const auto nameI = library.read<DWORD>(e.names + qint64(4) * i);
    const auto ordinalI = library.read<WORD>(e.ordinals + qint64(2) * i);
    library.write<DWORD>(e.names + qint64(4) * i, library.read<DWORD>(e.names + qint64(4) * j));
    library.write<WORD>(e.ordinals + qint64(2) * i, library.read<WORD>(e.ordinals + qint64(2) * j));
    library.write<DWORD>(e.names + qint64(4) * j, nameI);
    library.write<WORD>(e.ordinals + qint64(2) * j, ordinalI);
}

// The first import's name and the one after it in TarnCfg.dll's table.
QPair<int, int> swappedPair(const PeImage& plugin, const PeImage& library)
{
    const int index = nameIndex(library, importedName(plugin, firstImport(plugin)));
    const auto count = int(exportsOf(library).header.NumberOfNames);
    return index + 1 < count ? qMakePair(index, index + 1) : qMakePair(index - 1, index);
}

// TarnCfg.dll's export table: its order, base, forwarders and name count.
QList<DiffCase> peExports()
{
    return casesOf({
        {"intact", [](PeImage&, PeImage&) {}},
        {"names-out-of-order-hinted",
         [](PeImage& plugin, PeImage& library) {
             const QPair<int, int> pair = swappedPair(plugin, library);
             swapNames(library, pair.first, pair.second);
             hintsFor(plugin, library);
         }},
        // Its hint now names the neighbour: what a search by halves of a
        // table out of order meets depends on that search's own steps;
        // plugin-host's are held to Wine's here, and Wine's are not shown to
        // be Windows'.
        {"names-out-of-order",
         [](PeImage& plugin, PeImage& library) {
             const QPair<int, int> pair = swappedPair(plugin, library);
             swapNames(library, pair.first, pair.second);
         }},
        {"base-moved",
         [](PeImage&, PeImage& library) {
             const Exports e = exportsOf(library);
             IMAGE_EXPORT_DIRECTORY header = e.header;
             header.Base += 5;
             library.write(e.directory, header);
         }},
        // The export's address made one inside the export directory: a
        // forwarder, to the text there, the DLL's own name ("TarnCfg.dll":
        // the function "dll" of TarnCfg), which it lacks.
        {"forwarded-nowhere",
         [](PeImage& plugin, PeImage& library) {
             const Exports e = exportsOf(library);
             const int index = nameIndex(library, importedName(plugin, firstImport(plugin)));
             const auto ordinal = library.read<WORD>(e.ordinals + qint64(2) * index);
             library.write<DWORD>(e.functions + qint64(4) * ordinal, e.header.Name);
         }},
        {"names-cut",
         [](PeImage& plugin, PeImage& library) {
             const Exports e = exportsOf(library);
             IMAGE_EXPORT_DIRECTORY header = e.header;
             header.NumberOfNames =
                 DWORD(nameIndex(library, importedName(plugin, firstImport(plugin))));
             library.write(e.directory, header);
         }},
    });
}

} // namespace

QList<DiffFamily> diffFamilies()
{
    return {
        {"pe-imports", peImports},
        {"pe-exports", peExports},
    };
}
