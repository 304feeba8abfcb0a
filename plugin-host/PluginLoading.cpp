/*
 * Opens a plugin file, or words the reason it cannot be used as a Failure. readMetaData runs
 * checkFile on the bytes, lets Qt read the metadata without loading the library, and compares Qt
 * versions. open loads the library, fetches its root object and casts it to the interface. Both
 * work on the loader and the meta fields that OpenedPlugin holds, and its destructor deletes the
 * object and unloads what is still loaded. In loadFailure and noMetaData, Qt's error text also
 * helps choose the problem.
 */
#include "PluginLoading.h"

#include "DllSearch.h"
#include "PeFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <utility>

namespace {

// The object-file formats Qt loads plugins from: ELF, PE and Mach-O.
bool hasSharedLibraryMagic(const QByteArray& head)
{
    // The ELF literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    static const QByteArray magics[] = {QByteArray("\x7f"
                                                   "ELF"),
                                        QByteArray("MZ"),
                                        QByteArray("\xfe\xed\xfa\xce", 4),
                                        QByteArray("\xfe\xed\xfa\xcf", 4),
                                        QByteArray("\xce\xfa\xed\xfe", 4),
                                        QByteArray("\xcf\xfa\xed\xfe", 4),
                                        QByteArray("\xca\xfe\xba\xbe", 4)};
    for (const QByteArray& magic : magics) {
        if (head.startsWith(magic))
            return true;
    }
    return false;
}

bool containsMetaDataMarker(QFile& file)
{
    const qint64 size = file.size();
    uchar* data = file.map(0, size);
    if (!data)
        return false;
    // fromRawData wraps the mapping without copying it, so the search has to end before unmap. Its
    // length is an int, which is why files over INT_MAX bytes are searched only up to that point.
    const bool found = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                               int(qMin<qint64>(size, INT_MAX)))
                           .contains("QTMETADATA ");
    file.unmap(data);
    return found;
}

Failure fail(Problem problem, const QString& reason, const QString& qtError = QString())
{
    return Failure{problem, reason, qtError};
}

Failure damaged(const QString& detail, const QString& qtError = QString())
{
    return fail(Problem::Damaged,
                QStringLiteral("is damaged: it looks like a shared library but its structure "
                               "cannot be read (truncated or corrupted copy?)") +
                    (detail.isEmpty() ? QString() : QStringLiteral("; ") + detail),
                qtError);
}

PeFile readPeFileOf(QFile& file)
{
    const qint64 size = file.size();
    uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (!data)
        return PeFile{QStringLiteral("the file cannot be mapped"), 0, false, {}};
    PeFile pe = readPeFile(data, size);
    file.unmap(data);
    return pe;
}

// Windows' loader answers a damaged PE file with a bare error code, and Qt
// finds the metadata of a truncated copy all the same: judge the structure.
Failure checkPeStructure(QFile& file)
{
    // Structure is judged first, because a broken file comes back without a usable machine value.
    // Only a Windows build compares the machine; elsewhere an intact PE file passes this check
    // whatever it was built for.
    const PeFile pe = readPeFileOf(file);
    if (!pe.problem.isEmpty())
        return damaged(pe.problem);
#if defined(Q_OS_WIN)
    if (pe.machine != ownPeMachine())
        return fail(Problem::WrongArchitecture,
                    QStringLiteral("is built for %1; this host is %2")
                        .arg(peMachineName(pe.machine), peMachineName(ownPeMachine())));
#endif
    return Failure();
}

#if defined(Q_OS_WIN)
// Windows names no DLL when one is missing: find each import the way it
// does, and say where a missing one sits if it is beside the plugin.
Failure missingDlls(const QString& path, const QString& qtError)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure();
    const PeFile pe = readPeFileOf(file);
    const QStringList folders = dllSearchFolders();
    const QDir pluginFolder = QFileInfo(path).absoluteDir();
    QStringList missing;
    QStringList besidePlugin;
    for (const QString& dll : pe.imports) {
        // Only the plugin's own imports are looked up. If a DLL that is found lacks one of its
        // own, nothing is listed, and open falls back to judging Qt's error text.
        if (!findDll(dll, folders).isEmpty())
            continue;
        missing << dll;
        if (QFileInfo(pluginFolder, dll).isFile())
            besidePlugin << dll;
    }
    if (missing.isEmpty())
        return Failure();
    QString reason = QStringLiteral("needs %1, which Windows cannot find (it looks beside the "
                                    "executable, in the system folders, the current folder and "
                                    "on PATH)")
                         .arg(missing.join(QStringLiteral(", ")));
    if (!besidePlugin.isEmpty())
        reason += QStringLiteral("; %1 sits beside the plugin, where Windows does not look for "
                                 "a plugin's DLLs: put it beside the host's executable (%2) or "
                                 "in a folder on PATH")
                      .arg(besidePlugin.join(QStringLiteral(", ")),
                           QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    return fail(Problem::MissingDependency, reason, qtError);
}
#endif

// Goes from general to specific, so that a directory is called one and not an unreadable file.
// Only PE files have their structure examined; ELF and Mach-O files pass on their first four
// bytes.
Failure checkFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return fail(Problem::Missing, QStringLiteral("no such file"));
    if (info.isDir())
        return fail(Problem::Directory, QStringLiteral("is a directory, not a plugin file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Problem::Unreadable, QStringLiteral("cannot be read"), file.errorString());
    const QByteArray head = file.read(4);
    if (!hasSharedLibraryMagic(head))
        return fail(Problem::NotSharedLibrary,
                    QStringLiteral("is not a shared library (no ELF, PE or Mach-O header)"));
    if (head.startsWith("MZ"))
        return checkPeStructure(file);
    return Failure();
}

Failure noMetaData(const QString& path, const QString& qtError)
{
    QFile file(path);
    // Qt gave no metadata, and two signs tell a damaged plugin from an ordinary library: the
    // marker is still among the bytes, or Qt's message speaks of something invalid.
    const bool hasMarker = file.open(QIODevice::ReadOnly) && containsMetaDataMarker(file);
    if (hasMarker || qtError.contains(QLatin1String("invalid"), Qt::CaseInsensitive))
        return damaged(QString(), qtError);
    return fail(Problem::NotQtPlugin,
                QStringLiteral("is a shared library but not a Qt plugin: it carries no Qt plugin "
                               "metadata"),
                qtError);
}

// Qt's own rule: same major version, minor version not newer than ours.
bool compatibleQt(int version)
{
    // Major, minor and patch take one byte each, and the masks leave the patch out. With 5.15.2
    // (0x050f02) here, 5.6.3 (0x050603) is accepted and 6.0.0 (0x060000) is refused.
    return (version & 0xff0000) == (QT_VERSION & 0xff0000) &&
           (version & 0x00ff00) <= (QT_VERSION & 0x00ff00);
}

QString missingLibrary(const QString& qtError)
{
    // The first pattern fits the Linux loader's wording, the second that of macOS. From
    // "libfoo.so.1: cannot open shared object file" the first captures libfoo.so.1; leaving out
    // spaces, colons and brackets keeps any text before the name out of it.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("([^\\s:()\\[\\]]+): cannot open shared object file")),
        QRegularExpression(QStringLiteral("Library not loaded: ([^\\s]+)"))};
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(qtError);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

Failure loadFailure(const QString& qtError)
{
    const QString library = missingLibrary(qtError);
    if (!library.isEmpty())
        return fail(Problem::MissingDependency,
                    QStringLiteral("needs the library %1, which cannot be found").arg(library),
                    qtError);
    // Windows' text names no library, so it is tried after the patterns. The match is on English
    // wording; a translated message ends up as LoadFailed with the text kept.
    if (qtError.contains(QLatin1String("specified module could not be found")))
        return fail(Problem::MissingDependency,
                    QStringLiteral("needs a library that cannot be found"), qtError);
    return fail(Problem::LoadFailed, QStringLiteral("cannot be loaded"), qtError);
}

} // namespace

QString problemName(Problem problem)
{
    // There is no default label, so a compiler that checks switches can point at a new Problem
    // without a name. The empty string is left for values outside the enum.
    switch (problem) {
    case Problem::None:
        return QStringLiteral("none");
    case Problem::Missing:
        return QStringLiteral("missing");
    case Problem::Directory:
        return QStringLiteral("directory");
    case Problem::Unreadable:
        return QStringLiteral("unreadable");
    case Problem::NotSharedLibrary:
        return QStringLiteral("not-a-shared-library");
    case Problem::Damaged:
        return QStringLiteral("damaged");
    case Problem::NotQtPlugin:
        return QStringLiteral("not-a-qt-plugin");
    case Problem::IncompatibleQt:
        return QStringLiteral("incompatible-qt");
    case Problem::MissingDependency:
        return QStringLiteral("missing-dependency");
    case Problem::WrongArchitecture:
        return QStringLiteral("wrong-architecture");
    case Problem::LoadFailed:
        return QStringLiteral("load-failed");
    case Problem::NoInstance:
        return QStringLiteral("no-instance");
    case Problem::NoPlugins:
        return QStringLiteral("no-plugins");
    case Problem::WrongInterface:
        return QStringLiteral("wrong-interface");
    }
    return QString();
}

QString qtVersionText(int version)
{
    return QStringLiteral("%1.%2.%3")
        .arg((version >> 16) & 0xff)
        .arg((version >> 8) & 0xff)
        .arg(version & 0xff);
}

QString expectedInterface()
{
    return QString::fromLatin1(qobject_interface_iid<Kelvo::IpluginInterfaceAPI*>());
}

OpenedPlugin::OpenedPlugin(QString file)
    : path(std::move(file))
{
}

OpenedPlugin::~OpenedPlugin()
{
    // The object's destructor is code in the library, which must still be mapped when it runs.
    // deleteInstance clears the pointers, so an earlier call does no harm.
    deleteInstance();
    if (loader.isLoaded())
        loader.unload();
}

Failure OpenedPlugin::readMetaData()
{
    Failure fileProblem = checkFile(path);
    if (fileProblem.failed())
        return fileProblem;

    // An absolute path keeps Qt from looking for a relative name in its own plugin folders.
    loader.setFileName(QFileInfo(path).absoluteFilePath());
    const QJsonObject json = loader.metaData();
    if (json.isEmpty())
        return noMetaData(path, loader.errorString());

    // The fields are filled before the version check, so a refused plugin can still be described.
    // A missing version reads as 0, which fails the check on its major part.
    meta.iid = json.value(QLatin1String("IID")).toString();
    meta.className = json.value(QLatin1String("className")).toString();
    meta.qtVersion = json.value(QLatin1String("version")).toInt();
    meta.debug = json.value(QLatin1String("debug")).toBool();
    meta.user = json.value(QLatin1String("MetaData")).toObject();
    metaDataRead = true;

    if (!compatibleQt(meta.qtVersion))
        return fail(Problem::IncompatibleQt,
                    QStringLiteral("was built for Qt %1; this host runs Qt %2")
                        .arg(qtVersionText(meta.qtVersion), QString::fromLatin1(qVersion())),
                    loader.errorString());
    return Failure();
}

// Relies on readMetaData having given the loader its file name and filled meta, which the last
// message quotes.
Failure OpenedPlugin::open()
{
    if (!loader.load()) {
#if defined(Q_OS_WIN)
        const Failure missing = missingDlls(path, loader.errorString());
        if (missing.failed())
            return missing;
#endif
        return loadFailure(loader.errorString());
    }
    instance = loader.instance();
    if (!instance)
        return fail(Problem::NoInstance, QStringLiteral("gave no plugin instance"),
                    loader.errorString());
    // The cast decides, not the declared IID: that is only quoted in the message.
    interface = qobject_cast<Kelvo::IpluginInterfaceAPI*>(instance);
    if (!interface)
        return fail(Problem::WrongInterface,
                    QStringLiteral("implements another interface: it declares IID \"%1\" (class "
                                   "%2), but a Kelvo host expects an object that casts to \"%3\"")
                        .arg(meta.iid, meta.className, expectedInterface()));
    return Failure();
}

// To be called while the library is still mapped. interface belongs to the same object, so both
// pointers are cleared; with no object the delete does nothing.
void OpenedPlugin::deleteInstance()
{
    delete instance;
    instance = nullptr;
    interface = nullptr;
}

bool OpenedPlugin::unload()
{
    return loader.unload();
}
