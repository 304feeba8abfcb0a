#ifndef MSVC2013LANGUAGE_H
#define MSVC2013LANGUAGE_H

// What the host's oldest kit, MSVC 2013, refuses of the C++ the code is
// written in, after Microsoft's table of C++11 and C++14 features by Visual
// Studio version. clang-cl in its 2013 mode accepts nearly all of it, so
// nothing but this check keeps the host-kit code within what that compiler
// takes. Read from the text as MSVC 2013 compiles it: comments, the insides
// of literals and the #if branches its _MSC_VER (1800) rules out are left
// out. What only a compiler sees is not looked for: expression SFINAE, and
// a class that relies on an implicit move (MSVC 2013 copies it instead);
// a union member's class, or an aggregate's, is told by its name's form or
// by its definition in the same file.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

struct LanguageFinding {
    int line = 0;   // from 1
    int column = 0; // from 1, in bytes
    QByteArray construct;
    QString reason;
};

QList<LanguageFinding> msvc2013Findings(const QByteArray& source);

#endif // MSVC2013LANGUAGE_H
