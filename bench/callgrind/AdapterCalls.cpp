// Driver for counting, with callgrind, the instructions one forwarded call
// costs: each measured_* function makes the same call N times, straight into
// TarnCfg or through the plugin's interface, and callgrind collects only
// inside the one named on its command line.
//
//   adapter-calls KIND PATH N      KIND: bool | string | locate
//                                  PATH: direct | plugin

#include "IpluginInterfaceAPI.h"
#include "TarnCfg.h"

#include <QtCore/QPluginLoader>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
volatile bool boolSink;
volatile const void* stringSink;
} // namespace

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

Q_DECL_EXPORT Q_NEVER_INLINE void measured_bool_direct(Kelvo::IpluginInterfaceAPI*, int n)
{
    for (int i = 0; i < n; ++i)
        boolSink = ShowRemView();
}

Q_DECL_EXPORT Q_NEVER_INLINE void measured_bool_plugin(Kelvo::IpluginInterfaceAPI* api, int n)
{
    for (int i = 0; i < n; ++i)
        boolSink = api->ShowView();
}

Q_DECL_EXPORT Q_NEVER_INLINE void measured_string_direct(Kelvo::IpluginInterfaceAPI*, int n)
{
    for (int i = 0; i < n; ++i) {
        const QString id = GetRemPluginID();
        stringSink = id.constData();
    }
}

Q_DECL_EXPORT Q_NEVER_INLINE void measured_string_plugin(Kelvo::IpluginInterfaceAPI* api, int n)
{
    for (int i = 0; i < n; ++i) {
        const QString id = api->GetPluginID();
        stringSink = id.constData();
    }
}

Q_DECL_EXPORT Q_NEVER_INLINE void measured_locate_direct(Kelvo::IpluginInterfaceAPI*, int n)
{
    const QString node = QStringLiteral("Station 7/Feeder B");
    for (int i = 0; i < n; ++i)
        boolSink = RemLocateToNode(node, 3);
}

Q_DECL_EXPORT Q_NEVER_INLINE void measured_locate_plugin(Kelvo::IpluginInterfaceAPI* api, int n)
{
    const QString node = QStringLiteral("Station 7/Feeder B");
    for (int i = 0; i < n; ++i)
        boolSink = api->LocateToNode(node, 3);
}

} // extern "C"
// NOLINTEND(bugprone-reserved-identifier)

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: adapter-calls bool|string|locate direct|plugin N\n");
        return 2;
    }
    using Measured = void (*)(Kelvo::IpluginInterfaceAPI*, int);
    struct Entry {
        const char* kind;
        const char* path;
        Measured function;
    };
    const Entry entries[] = {
        {"bool", "direct", measured_bool_direct},     {"bool", "plugin", measured_bool_plugin},
        {"string", "direct", measured_string_direct}, {"string", "plugin", measured_string_plugin},
        {"locate", "direct", measured_locate_direct}, {"locate", "plugin", measured_locate_plugin},
    };

    QPluginLoader loader(QStringLiteral(TARN_BENCH_PLUGIN_FILE));
    auto* api = qobject_cast<Kelvo::IpluginInterfaceAPI*>(loader.instance());
    if (!api) {
        std::fprintf(stderr, "cannot load the plugin: %s\n", qUtf8Printable(loader.errorString()));
        return 1;
    }
    // Each call once outside the collected functions, so that lazy binding
    // and first-use work are not counted.
    boolSink = ShowRemView() && api->ShowView();
    stringSink = GetRemPluginID().constData();
    stringSink = api->GetPluginID().constData();
    boolSink = RemLocateToNode(QString(), 0) && api->LocateToNode(QString(), 0);

    const int n = std::atoi(argv[3]);
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.kind, argv[1]) == 0 && std::strcmp(entry.path, argv[2]) == 0) {
            entry.function(api, n);
            return 0;
        }
    }
    std::fprintf(stderr, "unknown kind or path\n");
    return 2;
}
