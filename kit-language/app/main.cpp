// kit-language-check FILE|FOLDER...: names every construct of the C++
// sources given (folders searched for .h and .cpp files) that MSVC 2013
// refuses, one line each as compilers write them. Exit status 0 when there
// is none, 1 when there is one, 2 for a usage error or a file not read.

#include "Msvc2013Language.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <algorithm>
#include <cstdio>

namespace {

QStringList sourcesOf(const QString& argument)
{
    if (!QFileInfo(argument).isDir())
        return {argument};
    QStringList files;
    QDirIterator it(argument, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: kit-language-check FILE|FOLDER...\n");
        return 2;
    }
    int found = 0;
    int files = 0;
    for (const QString& argument : arguments) {
        for (const QString& path : sourcesOf(argument)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "kit-language-check: cannot read %s\n", qUtf8Printable(path));
                return 2;
            }
            ++files;
            for (const LanguageFinding& finding : msvc2013Findings(file.readAll())) {
                std::printf("%s:%d:%d: %s: %s\n", qUtf8Printable(QDir::toNativeSeparators(path)),
                            finding.line, finding.column, finding.construct.constData(),
                            qUtf8Printable(finding.reason));
                ++found;
            }
        }
    }
    std::printf("%d files read, %d constructs MSVC 2013 refuses\n", files, found);
    return found == 0 ? 0 : 1;
}
