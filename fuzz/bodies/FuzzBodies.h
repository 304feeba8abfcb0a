#ifndef FUZZBODIES_H
#define FUZZBODIES_H

// The fuzz targets' bodies: what each reader or parser of outside input is
// given and what must hold of its answer whatever the bytes. The same code
// runs under libFuzzer (targets/, one small file each) and in every build's
// replay of the committed inputs (replay/), so an input that once failed
// stays fixed on every platform.

#include <QtCore/QList>
#include <QtCore/qglobal.h>

#include <cstddef>

namespace pluginhost {
namespace fuzz {

// The application object the readers ask for their program's folder,
// made once, before any body runs; libFuzzer's and the replay's arguments.
void startQt(int* argc, char** argv);

// Each body returns 0, as libFuzzer asks; a broken invariant aborts.
int elfReader(const uchar* data, size_t size);
int loaderCache(const uchar* data, size_t size);
int peReader(const uchar* data, size_t size);
int metaData(const uchar* data, size_t size);
int childLine(const uchar* data, size_t size);
int commandLine(const uchar* data, size_t size);
int examine(const uchar* data, size_t size);

struct Target {
    const char* name; // the folder of its corpus and of its committed inputs
    int (*body)(const uchar* data, size_t size);
};

// Every target, in the order the README lists them.
const QList<Target>& targets();

} // namespace fuzz
} // namespace pluginhost

#endif // FUZZBODIES_H
