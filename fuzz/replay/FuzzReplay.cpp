// Runs a fuzz target's body over committed inputs, as an ordinary program
// in every build: "fuzz-replay TARGET FILE|FOLDER...". Every input that
// ever failed is kept so, and the seed corpus with it. A broken invariant
// or a sanitizer's report ends the run; the last "input" line names the
// file.

#include "FuzzBodies.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstring>

namespace {

using pluginhost::fuzz::Target;

const Target* targetNamed(const char* name)
{
    for (const Target& target : pluginhost::fuzz::targets()) {
        if (std::strcmp(target.name, name) == 0)
            return &target;
    }
    return nullptr;
}

// The files given, and those in the folders given, in a stable order.
QStringList inputsOf(const QStringList& paths)
{
    QStringList inputs;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            inputs << path;
            continue;
        }
        QStringList inFolder;
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            inFolder << it.next();
        inFolder.sort();
        inputs << inFolder;
    }
    return inputs;
}

} // namespace

int main(int argc, char** argv)
{
    pluginhost::fuzz::startQt(&argc, argv);
    const Target* target = argc >= 2 ? targetNamed(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz-replay TARGET FILE|FOLDER...; the targets:");
        for (const Target& known : pluginhost::fuzz::targets())
            std::fprintf(stderr, " %s", known.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    QStringList paths;
    for (int i = 2; i < argc; ++i)
        paths << QString::fromLocal8Bit(argv[i]);
    int replayed = 0;
    for (const QString& path : inputsOf(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzz-replay: cannot read %s\n", qUtf8Printable(path));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        std::fprintf(stderr, "input %s\n", qUtf8Printable(QDir::toNativeSeparators(path)));
        target->body(reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()));
        ++replayed;
    }
    // A replay over nothing would pass whatever the target does.
    if (replayed == 0) {
        std::fprintf(stderr, "fuzz-replay: no inputs in what was given\n");
        return 1;
    }
    std::printf("fuzz-replay %s: %d inputs, every invariant held\n", target->name, replayed);
    return 0;
}
