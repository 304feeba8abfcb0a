// Constructs the class from the installed package and calls one operation.

#include <TarnCfgRemPlugin.h>

#include <cstdio>

int main()
{
    TarnCfgRemPlugin plugin;
    Kelvo::IpluginInterfaceAPI& api = plugin;
    const bool initialised = api.InitLibarary();
    api.UninitLibarary();
    std::printf("InitLibarary -> %s\n", initialised ? "true" : "false");
    return initialised ? 0 : 1;
}
