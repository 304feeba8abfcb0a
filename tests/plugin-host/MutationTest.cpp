// plugin-host inspect on damaged copies of the built plugin: truncated at
// every cut point of its headers and tables, and with single bytes flipped
// across its headers, its dynamic section or import directory and its
// symbol tables. Every copy must end with a verdict (exit 0 or 1), whole
// JSON, and no sanitizer report unless the loading child itself crashed;
// where readelf can read a copy, plugin-host must name the same libraries.
// The copies are of a build whose bytes are the same wherever the checkout
// lies, so that every checkout judges the same copies.

#include "ElfFormat.h"
#include "HostProcess.h"
#include "PeFormat.h"
#include "PluginCopies.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

const QString subjectFile = QStringLiteral(MUTATION_SUBJECT_FILE);

// The subject has no RUNPATH: its libraries are found on the library path.
QProcessEnvironment findingTheSubjectsLibraries()
{
#if defined(Q_OS_WIN)
    const QString variable = QStringLiteral("PATH");
#else
    const QString variable = QStringLiteral("LD_LIBRARY_PATH");
#endif
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList path{QDir::toNativeSeparators(QStringLiteral(TARNCFG_DIR)),
                     QDir::toNativeSeparators(QStringLiteral(QT_CORE_DIR))};
    if (environment.contains(variable))
        path << environment.value(variable);
    environment.insert(variable, path.join(QDir::listSeparator()));
    return environment;
}

struct Range {
    qint64 start;
    qint64 end;
};

// A field of the record at `record`, 0 where it lies past the file's end;
// the subject is a little-endian build.
quint64 field(const QByteArray& data, qint64 record, const format::Field& field)
{
    return record >= 0 && record + field.end() <= data.size()
               ? format::decode(reinterpret_cast<const uchar*>(data.constData()) + record, field,
                                true)
               : 0;
}

bool isElf64(const QByteArray& data)
{
    return data.startsWith(elf::magic) && data.size() > elf::identClass &&
           data.at(int(elf::identClass)) == char(elf::class64);
}

// An ELF file's section header table, empty for any other file.
Range sectionHeadersOf(const QByteArray& data)
{
    if (!isElf64(data))
        return {0, 0};
    const elf::HeaderLayout& header = elf::layout(64).header;
    const auto shoff = qint64(field(data, 0, header.shoff));
    return {shoff, shoff + qint64(field(data, 0, header.shnum) * field(data, 0, header.shentsize))};
}

// Where the loader reads: the headers, the section or directory tables and
// the dynamic section or import and export directories.
std::vector<Range> tablesOf(const QByteArray& data)
{
    std::vector<Range> ranges{{0, qMin<qint64>(data.size(), 1024)}};
    if (isElf64(data)) {
        const elf::Layout& records = elf::layout(64);
        const Range headers = sectionHeadersOf(data);
        const auto shentsize = qint64(field(data, 0, records.header.shentsize));
        ranges.push_back(headers);
        for (qint64 i = 0; i < qint64(field(data, 0, records.header.shnum)); ++i) {
            const qint64 header = headers.start + i * shentsize;
            const elf::SectionHeaderLayout& section = records.sectionHeader;
            const quint64 type = field(data, header, section.type);
            if (type == elf::shtDynamic || type == elf::shtDynsym || type == elf::shtStrtab ||
                type == elf::shtGnuHash) {
                const auto offset = qint64(field(data, header, section.offset));
                ranges.push_back(
                    {offset, offset + qint64(field(data, header, section.sectionSize))});
            }
        }
    } else if (data.startsWith(pe::dosMagic)) {
        const auto signature = qint64(field(data, 0, pe::dosHeader.lfanew));
        const qint64 coff = signature + pe::signatureSize;
        const qint64 sections = coff + pe::coffHeader.size +
                                qint64(field(data, coff, pe::coffHeader.sizeOfOptionalHeader));
        for (qint64 i = 0; i < qint64(field(data, coff, pe::coffHeader.numberOfSections)); ++i) {
            const qint64 header = sections + i * pe::sectionHeader.size;
            const QByteArray name = data.mid(int(header), pe::sectionHeader.nameSize);
            if (name.startsWith(".idata") || name.startsWith(".edata")) {
                const auto raw = qint64(field(data, header, pe::sectionHeader.pointerToRawData));
                ranges.push_back(
                    {raw, raw + qint64(field(data, header, pe::sectionHeader.sizeOfRawData))});
            }
        }
    }
    for (Range& range : ranges)
        range.end = qBound<qint64>(range.start, range.end, data.size());
    return ranges;
}

struct Copy {
    QString what;
    QString path;
    // readelf takes the names of the needed libraries through the section
    // headers, which the loader never reads: where a flip hit those, the two
    // read different strings and readelf is no oracle.
    bool sectionHeadersIntact = true;
};

std::vector<Copy> makeCopies(const QTemporaryDir& dir, const QByteArray& original)
{
    std::vector<Copy> copies;
    const std::vector<Range> tables = tablesOf(original);
    const Range headers = sectionHeadersOf(original);
    auto add = [&](const QString& what, const QByteArray& content) {
        const QString name =
            QStringLiteral("copy%1-%2").arg(copies.size()).arg(QFileInfo(subjectFile).fileName());
        copies.push_back({what, write(dir, name, content), true});
    };
    // Cuts: through each table at a fixed step, and at its end.
    for (const Range& range : tables) {
        for (qint64 cut = range.start; cut <= range.end; cut += TARN_MUTATION_CUT_STEP)
            add(QStringLiteral("cut at %1").arg(cut), original.left(int(cut)));
    }
    // Flips, spread over the tables by their size, reproducibly.
    std::mt19937 random(20261223);
    qint64 total = 0;
    for (const Range& range : tables)
        total += range.end - range.start;
    for (int i = 0; i < TARN_MUTATION_FLIPS && total > 0; ++i) {
        qint64 offset = std::uniform_int_distribution<qint64>(0, total - 1)(random);
        for (const Range& range : tables) {
            if (offset < range.end - range.start) {
                offset += range.start;
                break;
            }
            offset -= range.end - range.start;
        }
        const int bit = std::uniform_int_distribution<int>(0, 7)(random);
        QByteArray content = original;
        content[int(offset)] = char(content.at(int(offset)) ^ (1 << bit));
        add(QStringLiteral("bit %1 of byte %2 flipped").arg(bit).arg(offset), content);
        copies.back().sectionHeadersIntact = offset < headers.start || offset >= headers.end;
    }
    return copies;
}

// The libraries as readelf, an independent reader, lists them; false where
// it cannot read the copy.
bool readelfNeeded(const QString& file, QStringList* needed)
{
#if defined(TARN_READELF)
    QProcess readelf;
    readelf.start(QStringLiteral(TARN_READELF), {QStringLiteral("-l"), QStringLiteral("-d"), file});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return false;
    const QString out = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    // readelf finds the dynamic section by the section headers, the loader
    // by the program headers: where the two differ, or readelf warned, it
    // read something else than the loader reads.
    const QRegularExpression segment(QStringLiteral("\\n\\s*DYNAMIC\\s+0x0*([0-9a-f]+)"));
    const QRegularExpression section(QStringLiteral("Dynamic section at offset 0x([0-9a-f]+)"));
    const QString segmentAt = segment.match(out).captured(1);
    if (!readelf.readAllStandardError().isEmpty() || segmentAt.isEmpty() ||
        segmentAt != section.match(out).captured(1))
        return false;
    const QRegularExpression entry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[(.*)\\]"));
    for (auto it = entry.globalMatch(out); it.hasNext();)
        *needed << it.next().captured(1);
    return true;
#else
    Q_UNUSED(file)
    Q_UNUSED(needed)
    return false;
#endif
}

// What would make the copies differ from one checkout to the next: a folder
// of the checkout, the build or Qt anywhere in the subject's bytes (a
// RUNPATH, a recorded source path).
TEST(Mutations, TheSubjectHoldsNoFolderOfTheCheckout)
{
    const QByteArray subject = readAll(subjectFile);
    ASSERT_FALSE(subject.isEmpty());
    const QByteArray folders[] = {QByteArrayLiteral(TARN_SOURCE_DIR "/plugin"),
                                  QByteArrayLiteral(TARN_BINARY_DIR),
                                  QByteArrayLiteral(QT_CORE_DIR)};
    for (const QByteArray& folder : folders)
        EXPECT_FALSE(subject.contains(folder)) << folder.constData();
}

TEST(Mutations, EveryDamagedCopyGetsAVerdict)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray original = readAll(subjectFile);
    ASSERT_FALSE(original.isEmpty());
    const std::vector<Copy> copies = makeCopies(dir, original);

    const QProcessEnvironment environment = findingTheSubjectsLibraries();
    // Intact, it loads: the copies reach the loading child, not only a
    // library that cannot be found.
    const HostResult intact =
        runHost({QStringLiteral("inspect"), QDir::toNativeSeparators(subjectFile)}, environment);
    ASSERT_EQ(intact.exitCode, 0) << qPrintable(intact.out) << qPrintable(intact.err);
    const int parallel = qMax(2, QThread::idealThreadCount());
    std::vector<std::unique_ptr<QProcess>> running;
    std::vector<size_t> runningCopy;
    size_t next = 0;
    int verdicts = 0;
    int checkedByReadelf = 0;
    auto judge = [&](QProcess& process, const Copy& copy) {
        const bool finished = process.state() == QProcess::NotRunning;
        ASSERT_TRUE(finished) << qPrintable(copy.what) << ": plugin-host hung";
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit)
            << qPrintable(copy.what) << ": plugin-host crashed";
        const int status = process.exitCode();
        const QByteArray out = process.readAllStandardOutput();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(status == 0 || status == 1) << qPrintable(copy.what) << ": exit " << status;
        QJsonParseError parse{};
        const QJsonObject report = QJsonDocument::fromJson(out, &parse).object();
        ASSERT_EQ(parse.error, QJsonParseError::NoError) << qPrintable(copy.what) << ":\n"
                                                         << out.constData();
        EXPECT_EQ(report.value(QStringLiteral("format")).toInt(), 3) << qPrintable(copy.what);
        const QString problem =
            report.value(QStringLiteral("error")).toObject().value(QStringLiteral("id")).toString();
        EXPECT_EQ(status == 1, !problem.isEmpty()) << qPrintable(copy.what);
        // The loading child's own report, forwarded, where it crashed (or
        // hung in the sanitizer's handling of its crash).
        if (problem != QLatin1String("crashed") && problem != QLatin1String("hung")) {
            EXPECT_FALSE(err.contains(QLatin1String("AddressSanitizer")) ||
                         err.contains(QLatin1String("runtime error:")))
                << qPrintable(copy.what) << ":\n"
                << qPrintable(err);
        }
        ++verdicts;

        // The oracle, where the copy still reads as a shared library.
        QStringList expected;
        if (report.contains(QStringLiteral("dependencies")) && copy.sectionHeadersIntact &&
            readelfNeeded(copy.path, &expected)) {
            QStringList named;
            for (const QJsonValue value : report.value(QStringLiteral("dependencies")).toArray()) {
                if (value.toObject().value(QStringLiteral("chain")).toArray().size() == 2)
                    named << value.toObject().value(QStringLiteral("name")).toString();
            }
            // The loader loads a library named twice once, and plugin-host
            // lists it once, where it is first named.
            expected.removeDuplicates();
            EXPECT_EQ(named, expected) << qPrintable(copy.what);
            ++checkedByReadelf;
        }
    };

    while (next < copies.size() || !running.empty()) {
        while (running.size() < size_t(parallel) && next < copies.size()) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->start(QStringLiteral(PLUGIN_HOST_FILE),
                           {QStringLiteral("--json"), QStringLiteral("--load-timeout"),
                            QStringLiteral("20"), QStringLiteral("inspect"), copies[next].path});
            running.push_back(std::move(process));
            runningCopy.push_back(next++);
        }
        running.front()->waitForFinished(120000);
        judge(*running.front(), copies[runningCopy.front()]);
        if (HasFatalFailure())
            return;
        running.erase(running.begin());
        runningCopy.erase(runningCopy.begin());
    }
    EXPECT_EQ(verdicts, int(copies.size()));
    std::printf("%d copies judged, %d of them against readelf\n", verdicts, checkedByReadelf);
#if defined(TARN_READELF)
    // The oracle must have judged a good share, or the comparison above
    // says little: about two in five copies read the same to both.
    EXPECT_GE(checkedByReadelf, verdicts / 5);
#endif
}

} // namespace
