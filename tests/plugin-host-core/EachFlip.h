#ifndef EACHFLIP_H
#define EACHFLIP_H

// Every copy of a built file with one bit flipped, for the readers' tests:
// no copy may make a reader read outside the bytes it was given.

#include "FormatProblem.h"

#include <QtCore/QByteArray>

#include <functional>

// Reads every copy of `original` with one bit flipped; the sanitizers judge
// each read. Returns how many the reader called damaged.
inline int
readEachFlip(const QByteArray& original,
             const std::function<pluginhost::FormatProblem(const QByteArray&)>& problemOf)
{
    int damaged = 0;
    for (int at = 0; at < original.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray copy = original;
            copy[at] = char(copy.at(at) ^ (1 << bit));
            damaged += problemOf(copy) ? 1 : 0;
        }
    }
    return damaged;
}

#endif // EACHFLIP_H
