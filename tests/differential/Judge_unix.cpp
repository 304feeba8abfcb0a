// The real loaders as judges of one file, one judge a process, so that a
// loader that crashes or asserts gives a verdict of its own:
//   differential-judge lazy|now|qt FILE
// lazy and now are dlopen with RTLD_LAZY and RTLD_NOW; qt is QPluginLoader's
// load(), which Qt does with RTLD_LAZY unless the host asks otherwise.
// Prints "loaded" (exit 0) or "refused: <the loader's words>" (exit 1).

#include <QtCore/QPluginLoader>
#include <QtCore/QString>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

int opened(const char* file, int flags)
{
    if (dlopen(file, flags | RTLD_LOCAL) == nullptr) {
        std::printf("refused: %s\n", dlerror());
        return 1;
    }
    std::printf("loaded\n");
    return 0;
}

int loadedByQt(const char* file)
{
    QPluginLoader loader(QString::fromLocal8Bit(file));
    if (!loader.load()) {
        std::printf("refused: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    std::printf("loaded\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: differential-judge lazy|now|qt FILE\n");
        return 2;
    }
    const char* mode = argv[1];
    const char* file = argv[2];
    if (std::strcmp(mode, "lazy") == 0)
        return opened(file, RTLD_LAZY);
    if (std::strcmp(mode, "now") == 0)
        return opened(file, RTLD_NOW);
    if (std::strcmp(mode, "qt") == 0)
        return loadedByQt(file);
    std::fprintf(stderr, "differential-judge: unknown judge %s\n", mode);
    return 2;
}
