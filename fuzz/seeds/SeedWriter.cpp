// Writes the fuzz targets' first inputs from the tests' own builders, a
// folder per target: "fuzz-seed-writer FOLDER". The campaign starts from
// these and the system's own libraries; the committed corpus is these,
// grown by fuzzing and minimised.

#include "BinaryJson.h"
#include "ChildProtocol.h"
#include "ElfBuilder.h"
#include "LoaderCacheFormat.h"
#include "PeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>

#include <cstdio>

namespace {

using namespace pluginhost;

// The root that write() puts each target's folder under; main sets it before the first writer
// runs.
QString folder;

void write(const char* target, const char* name, const QByteArray& bytes)
{
    QDir(folder).mkpath(QString::fromLatin1(target));
    QFile file(QDir(folder).filePath(
        QStringLiteral("%1/%2").arg(QString::fromLatin1(target), QString::fromLatin1(name))));
    // A folder that mkpath could not make shows up here as a failed open, and a short write counts
    // as a failure too. The program then ends at once with 1; seeds written earlier stay on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz-seed-writer: cannot write %s\n",
                     qUtf8Printable(file.fileName()));
        std::exit(1);
    }
}

// A metadata block as moc writes it.
QByteArray metaDataBlock()
{
    const QJsonObject meta{
        {QStringLiteral("IID"), QStringLiteral("com.Kelvo.IpluginInterfaceAPI/4.0")},
        {QStringLiteral("className"), QStringLiteral("TarnCfgRemPlugin")},
        {QStringLiteral("version"), 0x050602},
        {QStringLiteral("debug"), false},
        {QStringLiteral("MetaData"), QJsonObject{{QStringLiteral("Keys"), 1}}}};
    // The marker is twelve bytes with its two trailing spaces, the same length as the one in
    // cborBlock(), which differs only in ending with an exclamation mark.
    return QByteArrayLiteral("QTMETADATA  ") + toBinaryJson(meta);
}

// The form Qt 5.12 and later write: a header, then a CBOR map of IID,
// className and MetaData by number.
QByteArray cborBlock()
{
    // In CBOR a3 opens a map of three pairs, 70 is the head of a text of 16 bytes and a0 is an
    // empty map. TarnCfgRemPlugin is 16 characters long, so a name of another length needs another
    // head byte in both places, or the rest of the map is misread.
    return QByteArrayLiteral("QTMETADATA !") + QByteArray::fromHex("00050f00") +
           QByteArray::fromHex("a30270") + "TarnCfgRemPlugin" + QByteArray::fromHex("0370") +
           "TarnCfgRemPlugin" + QByteArray::fromHex("04a0");
}

void writeElfSeeds()
{
    ElfSpec plugin;
    plugin.needed = QStringList{QStringLiteral("libdep.so"), QStringLiteral("libc.so.6")};
    plugin.soname = QStringLiteral("libplugin.so");
    plugin.runPath = QStringLiteral("$ORIGIN:/opt/lib");
    plugin.exports = QStringList{QStringLiteral("qt_plugin_instance"),
                                 QStringLiteral("qt_plugin_query_metadata")};
    plugin.undefinedSymbols =
        QStringList{QStringLiteral("depFunction"), QStringLiteral("_ZN7QObjectD2Ev")};
    plugin.qtMetaData = metaDataBlock();
    write("elf", "plugin64", buildElf(plugin).bytes);
    // The copy keeps the needed names, exports, symbols and metadata, so the two plugin seeds
    // differ only in the fields set below.
    ElfSpec big = plugin;
    big.wordSize = 32;
    big.littleEndian = false;
    big.machine = elf::emPpc64;
    big.rPath = QStringLiteral("/usr/lib");
    // A loader ignores an RPATH where a RUNPATH is present, so clearing this one leaves the RPATH
    // as the path that counts.
    big.runPath.clear();
    write("elf", "plugin32be", buildElf(big).bytes);
    ElfSpec dependency;
    dependency.soname = QStringLiteral("libdep.so");
    dependency.exports = QStringList{QStringLiteral("depFunction")};
    const QByteArray dep = buildElf(dependency).bytes;
    write("elf", "dependency", dep);
    // The examine body splits its input at this separator and gives piece i the name needed[i -
    // 1]. Here piece 1 is dep and needed[0] is libdep.so, so libdep.so must stay first in the
    // list; libc.so.6 gets no piece and is not written.
    write("examine", "elf-with-dependency", buildElf(plugin).bytes + "TARNFILE" + dep);
}

void writePeSeeds()
{
    PeSpec plugin;
    plugin.linkerMajor = 14;
    plugin.imports = {
        {QStringLiteral("Dep.dll"), {QStringLiteral("DepFunction")}, {7}, false},
        {QStringLiteral("Qt5Core.dll"), {QStringLiteral("?qVersion@@YAPBDXZ")}, {}, false},
        {QStringLiteral("VCRUNTIME140.dll"), {QStringLiteral("memcpy")}, {}, false},
        {QStringLiteral("api-ms-win-crt-runtime-l1-1-0.dll"),
         {QStringLiteral("_initterm")},
         {},
         false},
        {QStringLiteral("Later.dll"), {QStringLiteral("LaterFunction")}, {}, true}};
    // Forwarded points at DepFunction in Dep, the one export the dependency below is built with.
    plugin.exports = {{QStringLiteral("qt_plugin_instance"), QString()},
                      {QStringLiteral("qt_plugin_query_metadata"), QString()},
                      {QStringLiteral("Forwarded"), QStringLiteral("Dep.DepFunction")}};
    plugin.data = {metaDataBlock()};
    write("pe", "plugin32", buildPe(plugin).bytes);
    PeSpec wide = plugin;
    wide.pe32Plus = true;
    wide.machine = pe::machineAmd64;
    wide.linkerMajor = 2;
    // As listed, Forwarded comes last although F sorts before q. checkExports() demands that every
    // name be found only where the table is sorted, so an unsorted one exercises its other path.
    wide.sortedNames = false;
    write("pe", "plugin64", buildPe(wide).bytes);
    PeSpec dependency;
    dependency.name = QStringLiteral("Dep.dll");
    dependency.exports = {{QStringLiteral("DepFunction"), QString()}};
    const QByteArray dep = buildPe(dependency).bytes;
    write("pe", "dependency", dep);
    // Dep.dll is the first import, so the examine body pairs it with the second piece, which it
    // writes into the host folder rather than beside the plugin.
    write("examine", "pe-with-dependency", buildPe(plugin).bytes + "TARNFILE" + dep);
}

void writeMetaDataSeeds()
{
    // All three seeds begin with Q, byte 81, so the metadata body shifts them by 81 % 32 = 17. The
    // first 17 bytes end the first 64 KB block: the 12-byte marker fits whole and the boundary
    // falls five bytes after it.
    write("metadata", "binary-json", metaDataBlock());
    write("metadata", "cbor", cborBlock());
    write("metadata", "both", cborBlock() + QByteArray(40, 'x') + metaDataBlock());
}

// glibc's layout: the new table's header, its entries, then their strings.
void writeLoaderCacheSeed()
{
    // Pairs of a library's name and its path; the loop below steps by two and makes one entry of
    // each pair.
    const QList<QByteArray> strings = {"libQt5Core.so.5",
                                       "/usr/lib/x86_64-linux-gnu/libQt5Core.so.5", "libc.so.6",
                                       "/lib/x86_64-linux-gnu/libc.so.6"};
    QByteArray table(ldcache::newMagic);
    // Zeros fill the header to its full size, so later field writes stay inside the array and
    // fields left unset read as zero.
    table += QByteArray(int(ldcache::newHeader.size) - table.size(), '\0');
    // The structure being filled starts at byte `at`; it is 0 in each call because the header and
    // each entry have arrays of their own.
    const auto set = [](QByteArray& bytes, qint64 at, const format::Field& field, quint64 value) {
        format::encode(reinterpret_cast<uchar*>(bytes.data()) + at, field, value,
                       ldcache::littleEndian);
    };
    set(table, 0, ldcache::newHeader.nlibs, 2);
    QByteArray text;
    // Offsets count from the start of the file, past the header and both entries. The 2 here, the
    // count in the header and the loop's two rounds must agree, or the offsets miss their strings.
    const qint64 stringsAt = ldcache::newHeader.size + 2 * ldcache::newEntry.size;
    for (int i = 0; i < 4; i += 2) {
        QByteArray entry(int(ldcache::newEntry.size), '\0');
        set(entry, 0, ldcache::newEntry.flags, 0x0303);
        set(entry, 0, ldcache::newEntry.key, quint64(stringsAt + text.size()));
        // Each offset is taken before its string is appended. The first key is stringsAt + 0;
        // libQt5Core.so.5 with its zero takes 16 bytes, so its path starts at stringsAt + 16. That
        // path takes 42, so the second key is stringsAt + 58.
        text += strings.at(i) + '\0';
        set(entry, 0, ldcache::newEntry.value, quint64(stringsAt + text.size()));
        text += strings.at(i + 1) + '\0';
        table += entry;
    }
    write("ldcache", "new-table", table + text);
}

void writeLineSeeds()
{
    Step step;
    step.id = QStringLiteral("GetPluginID");
    step.operation = QStringLiteral("GetPluginID()");
    step.answer = QStringLiteral("tarncfg");
    step.answerText = QStringLiteral("\"tarncfg\"");
    ChildOutcome outcome;
    outcome.failure = Failure(Problem::LoadFailed, QStringLiteral("cannot be loaded"),
                              QStringLiteral("Cannot load library"));
    outcome.hasIdentity = true;
    outcome.identity.pluginId = QStringLiteral("tarncfg");
    outcome.identity.iconSize = QSize(32, 32);
    outcome.completed = true;
    // Four lines come from the protocol's own writers; a handwritten message of type other and a
    // line of plain text follow them in the same input.
    write("childline", "every-kind",
          startedLine(3) + phaseLine(QStringLiteral("loading")) + stepLine(step) +
              resultLine(outcome) + "plugin-host-child: {\"type\":\"other\"}\nnot the child's\n");

    // Joins arguments with one zero byte between them and none at the end: a and b become three
    // bytes. The separator is built with an explicit length because a zero in a C string would end
    // it.
    const auto arguments = [](const QList<QByteArray>& list) {
        QByteArray joined;
        for (const QByteArray& argument : list)
            joined += (joined.isEmpty() ? QByteArray() : QByteArray(1, '\0')) + argument;
        return joined;
    };
    write("cmdline", "inspect",
          arguments({"--json", "--host-qt", "5.6.3", "--jobs", "2", "inspect", "a.so", "b"}));
    // Here one option carries its value after an equals sign and the others take theirs as the
    // next argument, so both spellings are in the seeds.
    write("cmdline", "run",
          arguments(
              {"--load-timeout=5", "--child-memory", "256", "--child-cpu", "9", "run", "p.dll"}));
    write("cmdline", "no-load",
          arguments({"--no-load", "--for-host", "--host-dir", ".", "inspect", "p.dll"}));
    write("cmdline", "child",
          arguments({"--child", "inspect", "p.so", "out", "2048", "60", "a.dll"}));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seed-writer FOLDER\n");
        return 2;
    }
    folder = QString::fromLocal8Bit(argv[1]);
    writeElfSeeds();
    writePeSeeds();
    writeMetaDataSeeds();
    writeLoaderCacheSeed();
    writeLineSeeds();
    return 0;
}
