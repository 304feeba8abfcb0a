#ifndef CHILDMAIN_H
#define CHILDMAIN_H

// Being the child: loads the plugin in this process, within the request's
// limits, and answers the parent that started it.

#include "ChildProtocol.h"

namespace pluginhost {

int childMain(const ChildRequest& request);

} // namespace pluginhost

#endif // CHILDMAIN_H
