// What the built file shows the dynamic linker, read with binutils: the
// exported names are the class's members and the two entry points and
// nothing else, the needed libraries are Qt Core and TarnCfg (never Qt Gui
// or Qt Widgets, not even one of their symbols), and the metadata block sits
// in Qt's plugin section.

#include "ExpectedMetaData.h"
#include "InterfaceContract.h"
#include "TarnCfgContract.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

using namespace pluginhost;

namespace {

const QString pluginFile = QStringLiteral(TARNCFGREMPLUGIN_FILE);

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        ADD_FAILURE() << qPrintable(program)
                      << " failed: " << process.readAllStandardError().data();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString demangle(const QString& name)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(
        abi::__cxa_demangle(name.toLatin1().constData(), nullptr, nullptr, &status), &std::free);
    return status == 0 ? QString::fromLatin1(text.get()) : name;
}

// Dynamic symbols, mangled, as `nm -D` lists them (name, then type).
QStringList dynamicSymbols(const QString& file, const QString& which)
{
    QStringList names;
    const QString listing = run(QStringLiteral(TARN_NM), {QStringLiteral("-D"), which,
                                                          QStringLiteral("--format=posix"), file});
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            names << line.section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

// Names the linker itself defines in every shared object.
const QSet<QString> linkerSymbols = {QStringLiteral("__bss_start"), QStringLiteral("_edata"),
                                     QStringLiteral("_end"), QStringLiteral("_init"),
                                     QStringLiteral("_fini")};

// A sanitizer build adds instrumentation of its own: ODR indicators and the
// type information of Qt classes its checks refer to.
bool isInstrumentation(const QString& demangled)
{
#if defined(TARN_SANITIZED)
    static const QRegularExpression added(
        QStringLiteral("^(__odr_asan.*|__asan.*|typeinfo( name)? for Q\\w+)$"));
    return added.match(demangled).hasMatch();
#else
    Q_UNUSED(demangled)
    return false;
#endif
}

bool isClassSymbol(const QString& demangled)
{
    static const QRegularExpression classMember(
        QStringLiteral("^((non-virtual thunk to )?TarnCfgRemPlugin::[~A-Za-z_]+(\\(.*\\)( const)?)?"
                       "|(vtable|typeinfo|typeinfo name) for TarnCfgRemPlugin)$"));
    return classMember.match(demangled).hasMatch();
}

TEST(ExportedSymbols, OnlyTheClassAndTheEntryPoints)
{
    const QStringList exported = dynamicSymbols(pluginFile, QStringLiteral("--defined-only"));
    ASSERT_FALSE(exported.isEmpty());
    for (const QString& name : exported) {
        if (linkerSymbols.contains(name) || name == QLatin1String("qt_plugin_instance") ||
            name == QLatin1String("qt_plugin_query_metadata"))
            continue;
        EXPECT_TRUE(isClassSymbol(demangle(name)) || isInstrumentation(demangle(name)))
            << "stray export: " << qPrintable(name) << " = " << qPrintable(demangle(name));
    }
}

TEST(ExportedSymbols, EveryMemberAndEntryPointIsThere)
{
    QSet<QString> exported;
    for (const QString& name : dynamicSymbols(pluginFile, QStringLiteral("--defined-only")))
        exported << demangle(name).section(QLatin1Char('('), 0, 0);

    // qt_static_metacall, tr and trUtf8 are hidden or inline by Qt's own
    // declaration on ELF; Windows exports them with the class.
    QStringList required = {
        QStringLiteral("qt_plugin_instance"),
        QStringLiteral("qt_plugin_query_metadata"),
        QStringLiteral("TarnCfgRemPlugin::TarnCfgRemPlugin"),
        QStringLiteral("TarnCfgRemPlugin::~TarnCfgRemPlugin"),
        QStringLiteral("non-virtual thunk to TarnCfgRemPlugin::~TarnCfgRemPlugin"),
        QStringLiteral("TarnCfgRemPlugin::metaObject"),
        QStringLiteral("TarnCfgRemPlugin::qt_metacast"),
        QStringLiteral("TarnCfgRemPlugin::qt_metacall"),
        QStringLiteral("TarnCfgRemPlugin::staticMetaObject"),
        QStringLiteral("vtable for TarnCfgRemPlugin"),
        QStringLiteral("typeinfo for TarnCfgRemPlugin"),
    };
#define KELVO_REQUIRE_OPERATION(name, signature)                                                   \
    required << QStringLiteral("TarnCfgRemPlugin::" #name)                                         \
             << QStringLiteral("non-virtual thunk to TarnCfgRemPlugin::" #name);
    KELVO_INTERFACE_CONTRACT(KELVO_REQUIRE_OPERATION)
#undef KELVO_REQUIRE_OPERATION

    for (const QString& name : required)
        EXPECT_TRUE(exported.contains(name)) << "missing export: " << qPrintable(name);
}

TEST(ExportedSymbols, BindsTarnCfgByPlainNames)
{
    const QStringList undefined = dynamicSymbols(pluginFile, QStringLiteral("--undefined-only"));
    QSet<QString> imported;
    for (const QString& name : undefined)
        imported << name.section(QLatin1Char('@'), 0, 0);
#define TARNCFG_EXPECT_IMPORTED(name, signature)                                                   \
    EXPECT_TRUE(imported.contains(QStringLiteral(#name)))                                          \
        << "not imported by its plain name: " #name;
    TARNCFG_CONTRACT(TARNCFG_EXPECT_IMPORTED)
#undef TARNCFG_EXPECT_IMPORTED
}

TEST(ExportedSymbols, NeedsQtCoreAndTarnCfgOnly)
{
    QStringList needed;
    const QRegularExpression entry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[(.+)\\]"));
    auto it =
        entry.globalMatch(run(QStringLiteral(TARN_READELF), {QStringLiteral("-d"), pluginFile}));
    while (it.hasNext())
        needed << it.next().captured(1);

    EXPECT_TRUE(needed.contains(QStringLiteral("libTarnCfg.so"))) << qPrintable(needed.join(' '));
    EXPECT_TRUE(needed.contains(QStringLiteral("libQt5Core.so.5"))) << qPrintable(needed.join(' '));
    for (const QString& library : needed) {
        if (library.startsWith(QLatin1String("libQt5"))) {
            EXPECT_EQ(library, QStringLiteral("libQt5Core.so.5")) << "needs another Qt library";
        }
    }
}

TEST(ExportedSymbols, ReferencesNothingOfQtGuiOrWidgets)
{
    const QStringList undefined = dynamicSymbols(pluginFile, QStringLiteral("--undefined-only"));
    ASSERT_FALSE(undefined.isEmpty());
    for (const QString& library : {QStringLiteral(QT_GUI_FILE), QStringLiteral(QT_WIDGETS_FILE)}) {
        const QStringList provided = dynamicSymbols(library, QStringLiteral("--defined-only"));
        QSet<QString> providedSet;
        for (const QString& name : provided)
            providedSet.insert(name);
        for (const QString& name : undefined) {
            // Versioned names read "name@Qt_5"; the version is not part of the match.
            const QString bare = name.section(QLatin1Char('@'), 0, 0);
            EXPECT_FALSE(providedSet.contains(bare) || providedSet.contains(name))
                << qPrintable(demangle(bare)) << " comes from " << qPrintable(library);
        }
    }
}

TEST(ExportedSymbols, QtsPluginSectionHoldsTheBlockAndMocsAlignmentWord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dump = QDir(dir.path()).filePath(QStringLiteral("qtmetadata.bin"));
    run(QStringLiteral(TARN_OBJCOPY),
        {QStringLiteral("--dump-section"), QStringLiteral(".qtmetadata=") + dump, pluginFile,
         QDir(dir.path()).filePath(QStringLiteral("copy.so"))});
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no .qtmetadata section";
    const QByteArray section = file.readAll();

    // The block and the word 42 that moc adds to align the section, in the
    // order and with the padding the compiler chose (a sanitizer build pads
    // its globals), and nothing else.
    const int blockAt = section.indexOf(metaDataMarker);
    ASSERT_GE(blockAt, 0) << section.toHex().constData();
    const QByteArray block = section.mid(blockAt, int(metaDataBlockSize));
    EXPECT_EQ(fromBinaryJson(block.mid(int(metaDataMarkerSize))).object(), expectedMetaData());
    QByteArray rest = section;
    rest.remove(blockAt, int(metaDataBlockSize));
    const int wordAt = rest.indexOf(char(42));
    ASSERT_GE(wordAt, 0) << "no alignment word: " << section.toHex().constData();
    EXPECT_EQ(wordAt % 4, 0);
    EXPECT_EQ(rest.count('\0'), rest.size() - 1) << section.toHex().constData();
}

} // namespace
