#ifndef HOSTOBJECTS_H
#define HOSTOBJECTS_H

// What a host hands the plugin: objects it owns, so that tests can check that
// exactly these pointers reach the library. Made per test, while the test's
// QApplication exists.

#include "RemCallBack.h"

#include <QtWidgets/QWidget>

struct HostObjects {
    QWidget parent;
    int tree = 0;
    int explainWindow = 0;
    int pluginParam = 0;
    int callBackContext = 0;

    static void KELVO_REMCALLBACK_CONVENTION callBack(void*, void*, long, int) {}
};

#endif // HOSTOBJECTS_H
