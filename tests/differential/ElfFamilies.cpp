/*
 * Makes damaged copies of built ELF files and groups them into the families that diffFamilies()
 * offers by name. Four families list their changes as rows of a name and a Damage, which casesOf()
 * applies to fresh images of the library or of a plugin; the fifth rewrites the size word of a
 * plugin's metadata block. A Damage looks up its offsets when it runs, not when its row is built,
 * so it sees whatever earlier edits left in the image. onSymbol(), versionIndex(), definition()
 * and need() end the run through qFatal when their target is missing, so that an undamaged file is
 * not judged as a damaged one.
 */
#include "Families.h"

#include "ElfImage.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <functional>

namespace {

QByteArray contents(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("differential: cannot read %s", path);
    return file.readAll();
}

// The last path component alone, since the harness joins it to the folder it makes for the case.
QString fileName(const char* path)
{
    return QFileInfo(QString::fromLocal8Bit(path)).fileName();
}

using Damage = std::function<void(ElfImage&)>;

// One change to one image. A null apart means the case is held to full agreement; otherwise it is
// the reason a disagreement is tolerated.
struct Row {
    const char* name;
    Damage damage;
    const char* apart = nullptr;
};

// The two plugins of the library, the one importing a function and the one
// importing a datum.
struct Importer {
    const char* kind;
    const char* plugin;
    const char* symbol;
    // Picks the opposite type for "type-swapped" and decides whether "undefined" is set apart.
    bool function;
};

const QList<Importer>& importers()
{
    static const QList<Importer> both{
        {"function", DIFF_FUNCTION_PLUGIN_FILE, "tarnDiffFunction", true},
        {"data", DIFF_DATA_PLUGIN_FILE, "tarnDiffData", false},
    };
    return both;
}

// Each row applied to the library beside each plugin, or to the plugin
// itself beside the intact library.
enum class Damaged { library, plugin };

// Calls rows once for each importer, so a row may depend on the symbol or its kind. The 19 rows of
// bindings() give 38 cases, for example.
QList<DiffCase> casesOf(Damaged damaged, const std::function<QList<Row>(const Importer&)>& rows)
{
    QList<DiffCase> cases;
    for (const Importer& importer : importers()) {
        for (const Row& row : rows(importer)) {
            // Both images are read anew for every row, so one row's damage cannot carry over into
            // the next.
            ElfImage plugin(contents(importer.plugin));
            ElfImage library(contents(DIFF_LIBRARY_FILE));
            row.damage(damaged == Damaged::library ? library : plugin);
            DiffCase made;
            // The harness uses this name as the case's folder, so it must be unique within a
            // family: "function.intact" and "data.intact" stay apart by their prefix.
            made.name =
                QStringLiteral("%1.%2").arg(QLatin1String(importer.kind), QLatin1String(row.name));
            made.plugin = fileName(importer.plugin);
            made.pluginBytes = plugin.bytes();
            made.library = fileName(DIFF_LIBRARY_FILE);
            made.libraryBytes = library.bytes();
            if (row.apart != nullptr)
                made.apart = QLatin1String(row.apart);
            cases.append(made);
        }
    }
    return cases;
}

// The lambda keeps the symbol pointer, not a copy of its text, so the text must outlive the
// Damage; the names in importers() are literals and do.
Damage onSymbol(const char* symbol, const std::function<void(Elf64_Sym&)>& change)
{
    return [=](ElfImage& image) {
        const qint64 record = image.symbolRecord(symbol);
        // A missing symbol gives -1, which must not be used as an offset to edit.
        if (record < 0)
            qFatal("differential: no symbol %s", symbol);
        image.edit<Elf64_Sym>(record, change);
    };
}

Damage binding(const char* symbol, unsigned char bind)
{
    // st_info packs the binding in its high four bits and the type in its low four, so the type is
    // read back and kept: a global function, 0x12, made weak becomes 0x22.
    return onSymbol(
        symbol, [=](Elf64_Sym& s) { s.st_info = ELF64_ST_INFO(bind, ELF64_ST_TYPE(s.st_info)); });
}

Damage type(const char* symbol, unsigned char kind)
{
    // The other half of st_info: here the binding is kept, so a global function, 0x12, turned into
    // an object becomes 0x11.
    return onSymbol(
        symbol, [=](Elf64_Sym& s) { s.st_info = ELF64_ST_INFO(ELF64_ST_BIND(s.st_info), kind); });
}

// A symbol's binding, type, section, value and visibility: the library
// exporting the name each plugin imports.
QList<DiffCase> bindings()
{
    return casesOf(Damaged::library, [](const Importer& importer) {
        const char* s = importer.symbol;
        return QList<Row>{
            {"intact", [](ElfImage&) {}},
            {"binding-local", binding(s, STB_LOCAL)},
            {"binding-weak", binding(s, STB_WEAK)},
            {"binding-unique", binding(s, STB_GNU_UNIQUE)},
            {"binding-reserved", binding(s, 11)},
            {"type-notype", type(s, STT_NOTYPE)},
            {"type-swapped", type(s, importer.function ? STT_OBJECT : STT_FUNC)},
            {"type-section", type(s, STT_SECTION)},
            {"type-file", type(s, STT_FILE)},
            {"type-common", type(s, STT_COMMON)},
            {"type-tls", type(s, STT_TLS)},
            // ld.so binds a reference not made through the PLT (a datum's)
            // to an undefined entry that has a value, as a program's PLT
            // stub is; which references those are, only the relocations say.
            {"undefined", onSymbol(s, [](Elf64_Sym& sym) { sym.st_shndx = SHN_UNDEF; }),
             importer.function ? nullptr
                               : "an undefined entry with a value binds a datum's reference "
                                 "(check_match's type class), and plugin-host reads no "
                                 "relocations to tell a datum's reference from a call's"},
            {"absolute", onSymbol(s, [](Elf64_Sym& sym) { sym.st_shndx = SHN_ABS; })},
            {"absolute-value-zero", onSymbol(s,
                                             [](Elf64_Sym& sym) {
                                                 // Both fields change in this row, while "absolute"
                                                 // keeps the value and "value-zero" keeps the
                                                 // section, so the three together tell which field a
                                                 // loader minds.
                                                 sym.st_shndx = SHN_ABS;
                                                 sym.st_value = 0;
                                             })},
            {"value-zero", onSymbol(s, [](Elf64_Sym& sym) { sym.st_value = 0; })},
            {"visibility-hidden", onSymbol(s, [](Elf64_Sym& sym) { sym.st_other = STV_HIDDEN; })},
            {"visibility-internal",
             onSymbol(s, [](Elf64_Sym& sym) { sym.st_other = STV_INTERNAL; })},
            {"visibility-protected",
             onSymbol(s, [](Elf64_Sym& sym) { sym.st_other = STV_PROTECTED; })},
            {"renamed",
             [=](ElfImage& image) {
                 // One letter is overwritten in place, tarnDiffData becoming TarnDiffData, so no
                 // string moves. The hash tables are left alone and still file the symbol under
                 // its old name.
                 const qint64 at = image.dynamicString(s);
                 image.write<char>(at, 'T');
             }},
        };
    });
}

// Edits the symbol's 16-bit entry in the version table. The change is given the old value, so a
// row can replace it outright or alter a single bit.
Damage versionIndex(const char* symbol, const std::function<Elf64_Half(Elf64_Half)>& change)
{
    return [=](ElfImage& image) {
        const qint64 entry = image.versionEntry(symbol);
        if (entry < 0)
            qFatal("differential: no version of %s", symbol);
        image.write<Elf64_Half>(entry, change(image.read<Elf64_Half>(entry)));
    };
}

// The library's definition of the version `name`, edited.
Damage definition(const char* name, const std::function<void(Elf64_Verdef&)>& change)
{
    // Walks the chain of version definitions from the section's start until one bears the name,
    // and edits that one.
    return [=](ElfImage& image) {
        const Elf64_Shdr section = image.section(".gnu.version_d");
        const Elf64_Shdr strings = image.section(".dynstr");
        auto at = qint64(section.sh_offset);
        for (;;) {
            const auto def = image.read<Elf64_Verdef>(at);
            // vd_aux counts bytes from the definition itself, not from the section. The first
            // auxiliary entry holds the version's own name; later ones would name its parents.
            const auto aux = image.read<Elf64_Verdaux>(at + def.vd_aux);
            if (std::strcmp(image.bytes().constData() + strings.sh_offset + aux.vda_name, name) ==
                0) {
                image.edit<Elf64_Verdef>(at, change);
                return;
            }
            // A zero vd_next marks the last definition. Without this stop the walk would read the
            // same record forever.
            if (def.vd_next == 0)
                qFatal("differential: no version %s defined", name);
            at += def.vd_next;
        }
    };
}

// The plugin's need of the version `name`, edited.
Damage need(const char* name, const std::function<void(Elf64_Vernaux&)>& change)
{
    // Needs are nested two deep: a record for each library needed, and under it an entry for each
    // version wanted of that library. Both levels are searched, and the first match is edited.
    return [=](ElfImage& image) {
        const Elf64_Shdr section = image.section(".gnu.version_r");
        const Elf64_Shdr strings = image.section(".dynstr");
        auto at = qint64(section.sh_offset);
        for (;;) {
            const auto needed = image.read<Elf64_Verneed>(at);
            qint64 auxAt = at + needed.vn_aux;
            // The count bounds this loop because the last entry's vna_next is zero; auxAt then
            // stays put, but is not read again.
            for (int i = 0; i < needed.vn_cnt; ++i) {
                const auto aux = image.read<Elf64_Vernaux>(auxAt);
                if (std::strcmp(image.bytes().constData() + strings.sh_offset + aux.vna_name,
                                name) == 0) {
                    image.edit<Elf64_Vernaux>(auxAt, change);
                    return;
                }
                auxAt += aux.vna_next;
            }
            if (needed.vn_next == 0)
                qFatal("differential: no version %s needed", name);
            // Like vn_aux and vna_next, this is a distance from the current record, so it is added
            // and not assigned.
            at += needed.vn_next;
        }
    };
}

// The library's version of each name, and its definitions.
QList<DiffCase> libraryVersions()
{
    return casesOf(Damaged::library, [](const Importer& importer) {
        const char* s = importer.symbol;
        // Version indices 0 and 1 are reserved for local and for global without a version, and bit
        // 0x8000 hides a definition: index 3 becomes 0x8003. The last two rows part a version's
        // name from its stored hash, one flipping the hash's lowest bit, the other turning TARN_2
        // into TARN_3 at byte 5.
        return QList<Row>{
            {"intact", [](ElfImage&) {}},
            {"name-at-older-version", versionIndex(s, [](Elf64_Half) { return Elf64_Half(2); })},
            {"name-unversioned", versionIndex(s, [](Elf64_Half) { return Elf64_Half(1); })},
            {"name-local", versionIndex(s, [](Elf64_Half) { return Elf64_Half(0); })},
            {"name-hidden", versionIndex(s, [](Elf64_Half v) { return Elf64_Half(v | 0x8000); })},
            {"name-past-definitions", versionIndex(s, [](Elf64_Half) { return Elf64_Half(9); })},
            {"definition-hash", definition("TARN_2", [](Elf64_Verdef& d) { d.vd_hash ^= 1; })},
            {"definition-renamed",
             [](ElfImage& image) { image.write<char>(image.dynamicString("TARN_2") + 5, '3'); }},
        };
    });
}

// The plugin's needs of versions, beside the intact library.
QList<DiffCase> pluginVersions()
{
    return casesOf(Damaged::plugin, [](const Importer& importer) {
        const char* s = importer.symbol;
        // The same split of name and hash as in libraryVersions(), now on the side that asks for
        // the version while the library stays intact.
        return QList<Row>{
            {"intact", [](ElfImage&) {}},
            {"need-hash", need("TARN_2", [](Elf64_Vernaux& a) { a.vna_hash ^= 1; })},
            {"need-renamed",
             [](ElfImage& image) { image.write<char>(image.dynamicString("TARN_2") + 5, '3'); }},
            {"need-renamed-weak",
             [](ElfImage& image) {
                 image.write<char>(image.dynamicString("TARN_2") + 5, '3');
                 // The rename must come first: need() searches by the name now in the image, and
                 // would find no TARN_3 before it. The entry's hash remains that of TARN_2.
                 need("TARN_3", [](Elf64_Vernaux& a) { a.vna_flags |= VER_FLG_WEAK; })(image);
             }},
            {"import-unversioned", versionIndex(s, [](Elf64_Half) { return Elf64_Half(1); })},
        };
    });
}

// The GNU hash table's header words, bloom filter, buckets and chains, as
// ld.so uses them to find each name the plugins import.
struct GnuHash {
    // File offset of the table. Four 32-bit header words come first, then 64-bit bloom words, then
    // 32-bit buckets: with 2 bloom words, bucket(3) is at 16 + 16 + 12 = 44 bytes past it.
    qint64 at;
    quint32 buckets, symbolOffset, bloomWords, shift;
    qint64 bloom() const { return at + 16; }
    qint64 bucket(quint32 i) const { return bloom() + qint64(8) * bloomWords + qint64(4) * i; }
};

// The fields after the offset are filled in the order the words have in the file, so the struct's
// order must match it.
GnuHash gnuHash(const ElfImage& image)
{
    const Elf64_Shdr section = image.section(".gnu.hash");
    const auto at = qint64(section.sh_offset);
    return {at, image.read<quint32>(at), image.read<quint32>(at + 4), image.read<quint32>(at + 8),
            image.read<quint32>(at + 12)};
}

// Words count from 0 in file order: 1 is symbolOffset, at byte 4, and 3 is shift, at byte 12.
Damage headerWord(int word, const std::function<quint32(quint32)>& change)
{
    return [=](ElfImage& image) {
        const qint64 at = gnuHash(image).at + qint64(4) * word;
        image.write<quint32>(at, change(image.read<quint32>(at)));
    };
}

// Zero makes the filter turn away every name before a bucket is read; all ones lets every name
// through to the buckets. Either way the filter keeps its size.
Damage bloomWords(quint64 value)
{
    return [=](ElfImage& image) {
        const GnuHash table = gnuHash(image);
        for (quint32 i = 0; i < table.bloomWords; ++i)
            image.write<quint64>(table.bloom() + qint64(8) * i, value);
    };
}

// A bucket holds the index of its first symbol, or 0 when it is empty. That is why "buckets-next"
// leaves zeros alone and starts the other chains one symbol late.
Damage everyBucket(const std::function<quint32(quint32)>& change)
{
    return [=](ElfImage& image) {
        const GnuHash table = gnuHash(image);
        for (quint32 i = 0; i < table.buckets; ++i)
            image.write<quint32>(table.bucket(i), change(image.read<quint32>(table.bucket(i))));
    };
}

QList<DiffCase> hashTables()
{
    // The importer goes unused, as the damage is to the table as a whole and not to one name's
    // entry.
    return casesOf(Damaged::library, [](const Importer&) {
        return QList<Row>{
            {"intact", [](ElfImage&) {}},
            {"symoffset-one", headerWord(1, [](quint32) { return 1u; })},
            {"symoffset-less", headerWord(1, [](quint32 v) { return v - 1; })},
            {"symoffset-more", headerWord(1, [](quint32 v) { return v + 1; })},
            {"shift-zero", headerWord(3, [](quint32) { return 0u; })},
            {"shift-31", headerWord(3, [](quint32) { return 31u; })},
            {"shift-32", headerWord(3, [](quint32) { return 32u; })},
            {"shift-63", headerWord(3, [](quint32) { return 63u; })},
            {"bloom-empty", bloomWords(0)},
            {"bloom-full", bloomWords(~quint64(0))},
            {"buckets-empty", everyBucket([](quint32) { return 0u; })},
            {"buckets-next", everyBucket([](quint32 v) { return v == 0 ? 0 : v + 1; })},
            {"sysv-hash-emptied",
             [](ElfImage& image) {
                 const Elf64_Shdr sysv = image.section(".hash");
                 // The first 8 bytes, the bucket and chain counts, are kept, and all buckets and
                 // chains after them are zeroed. Where the library has no .hash, section() gives
                 // size 0 and nothing is written.
                 for (quint64 i = 8; i < sysv.sh_size; i += 4)
                     image.write<quint32>(qint64(sysv.sh_offset + i), 0);
             }},
        };
    });
}

// The declared size of the built plugin's metadata block, the word Qt 5.6
// copies that many bytes by.
QList<DiffCase> metaDataSizes()
{
    const QByteArray plugin = contents(TARNCFGREMPLUGIN_FILE);
    const int marker = plugin.indexOf("QTMETADATA  ");
    if (marker < 0)
        qFatal("differential: no metadata block in the plugin");
    // The size word lies past the 12-byte marker and 8 further bytes: a marker at 1000 puts it at
    // 1020.
    const int sizeAt = marker + 12 + 8;
    const auto size =
        qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(plugin.constData()) + sizeAt);
    // Counted from the size word to the file's end: 3980 for a file of 5000 bytes with the word at
    // 1020. Adding 4096 therefore declares a block that overruns the file.
    const auto rest = quint32(plugin.size() - sizeAt);
    // Qt 5.6 copies the declared size out of its mapping of the whole file,
    // past the section; later Qts read no further than the section.
    const bool hostsQt = QT_VERSION < QT_VERSION_CHECK(5, 7, 0);
    // The reasons depend on the Qt this harness is compiled with, since QT_VERSION is fixed at
    // build time.
    const char* pastSection =
        hostsQt ? "Qt 5.6 reads a block larger than its section from the bytes after it, where "
                  "plugin-host reads no further than the section"
                : nullptr;
    // Observed: with the marker some bytes into its section (the sanitizers'
    // build puts 32 there), this Qt reads a block that runs that far past
    // the section's end.
    const auto markerInSection =
        qint64(marker) - qint64(ElfImage(plugin).section(".qtmetadata").sh_offset);
    // Reached only for later Qts, whose reason is still null here, so the Qt 5.6 reason is not
    // overwritten.
    if (!hostsQt && markerInSection > 0)
        pastSection = "with its marker inside its section, not at its start, this Qt reads a "
                      "block past the section's end, where plugin-host stops at it";
    const char* pastFile =
        hostsQt ? "Qt 5.6 reads past its mapping of the file, which faults only where nothing "
                  "else is mapped after it"
                : nullptr;
    const struct {
        const char* name;
        quint32 size;
        const char* apart;
    } rows[] = {
        {"intact", size, nullptr},
        {"smaller", size - 8, nullptr},
        {"larger", size + 8, pastSection},
        {"to-the-end", rest, pastSection},
        {"past-the-end", rest + 4096, pastFile},
        {"huge", 0x7ffffff0u, nullptr},
        {"zero", 0, nullptr},
    };
    QList<DiffCase> cases;
    for (const auto& row : rows) {
        // No library is set, so the harness writes the plugin alone.
        DiffCase made;
        made.name = QLatin1String(row.name);
        made.plugin = fileName(TARNCFGREMPLUGIN_FILE);
        made.pluginBytes = plugin;
        // data() detaches the shared bytes before the write, so the size lands in this case's copy
        // and the next row starts from the built plugin again.
        qToLittleEndian<quint32>(row.size,
                                 reinterpret_cast<uchar*>(made.pluginBytes.data()) + sizeAt);
        if (row.apart != nullptr)
            made.apart = QLatin1String(row.apart);
        cases.append(made);
    }
    return cases;
}

} // namespace

// The harness matches its argument against these names and calls the maker of the match alone, so
// a new family needs an entry here to be reachable.
QList<DiffFamily> diffFamilies()
{
    return {
        {"bindings", bindings},
        {"library-versions", libraryVersions},
        {"plugin-versions", pluginVersions},
        {"hash-tables", hashTables},
        {"metadata-sizes", metaDataSizes},
    };
}
