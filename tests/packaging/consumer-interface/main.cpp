// Compiles against the installed interface alone and names its identifier.

#include <IpluginInterfaceAPI.h>

#include <cstdio>
#include <cstring>

int main()
{
    const char* iid = qobject_interface_iid<Kelvo::IpluginInterfaceAPI*>();
    std::printf("interface %s\n", iid);
    return std::strcmp(iid, "com.Kelvo.IpluginInterfaceAPI/4.0") == 0 ? 0 : 1;
}
