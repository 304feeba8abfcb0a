#ifndef SOURCETOKENS_H
#define SOURCETOKENS_H

// The tokens of a C++ source as MSVC 2013 compiles it: comments and
// preprocessor lines left out, and with them every branch of an #if that
// MSVC 2013's _MSC_VER rules out (Msvc2013Conditions.h). Only what the
// language check needs is told apart; a literal keeps what it is written
// with (its prefix, suffix and first universal character name).

#include <QtCore/QByteArray>
#include <QtCore/QVector>

struct SourceToken {
    enum Kind { Identifier, Number, Literal, Punctuator };
    Kind kind = Punctuator;
    QByteArray text;    // as written; a literal's is its prefix and opening quote
    QByteArray prefix;  // a literal's: L, u8, u, U, R, LR, u8R, uR, UR or none
    QByteArray suffix;  // a literal's user-defined suffix
    QByteArray escape;  // a literal's first \u or \U escape
    bool empty = false; // a literal with nothing between its quotes
    int line = 0;       // from 1
    int column = 0;     // from 1, in bytes
};

QVector<SourceToken> msvc2013Tokens(const QByteArray& source);

#endif // SOURCETOKENS_H
