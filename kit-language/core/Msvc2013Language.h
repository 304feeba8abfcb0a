#ifndef MSVC2013LANGUAGE_H
#define MSVC2013LANGUAGE_H

// What the host's oldest kit, MSVC 2013, refuses of the C++ the code is
// written in. clang-cl in its 2013 mode accepts all of it, so nothing but
// this check keeps the host-kit code within what that compiler takes. Read
// from the text, with comments and the insides of string and character
// literals left out; what needs a compiler to see (a defaulted move, a
// ref-qualifier, a deduced return type, a generic lambda) is not looked for.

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
