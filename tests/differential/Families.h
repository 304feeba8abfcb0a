#ifndef FAMILIES_H
#define FAMILIES_H

// The families of files the harness judges: damaged copies of built files,
// each case one field changed, named for it.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// The files one case lays out in a folder of its own: the plugin judged and,
// where given, the library it needs, found there on the library path.
struct DiffCase {
    QString name;
    QString plugin;
    QByteArray pluginBytes;
    QString library;
    QByteArray libraryBytes;
    // Why a disagreement on this case is known and left for now, where it is.
    QString apart;
};

struct DiffFamily {
    const char* name;
    QList<DiffCase> (*make)();
};

QList<DiffFamily> diffFamilies();

#endif // FAMILIES_H
