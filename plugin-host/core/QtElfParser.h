#ifndef QTELFPARSER_H
#define QTELFPARSER_H

// What Qt 5's plugin loader makes of an ELF file before it maps any of it
// for code (qelfparser_p.cpp, QElfParser::parse, the same from Qt 5.6 to
// 5.15): its own checks of the header and the section headers, stricter in
// places than the system loader's, and the section it takes the metadata
// from. A file it calls corrupt is refused with its words, whatever the
// system loader would make of it.

#include "ByteSource.h"

#include <QtCore/QString>

namespace pluginhost {

struct QtElfReading {
    enum Outcome { MetaDataSection, NoQtSection, NotElf, Corrupt };
    Outcome outcome = NoQtSection;
    // Qt's own words in the parentheses of "is an invalid ELF object (...)",
    // or of "is not an ELF object" where it gives any.
    QString why;
    // Where MetaDataSection: the span Qt searches for its marker.
    qint64 offset = -1;
    qint64 size = 0;

    bool refused() const { return outcome == NotElf || outcome == Corrupt; }
};

// As a Qt of `wordSize` bits reads it: its address and offset fields are
// that size, and it refuses a file of the other class.
QtElfReading readAsQtElfParser(const ByteSource& source, int wordSize);

// Qt's error text for a refused file, as QLibrary::errorString() gives it.
QString qtElfParserError(const QtElfReading& reading, const QString& file);

} // namespace pluginhost

#endif // QTELFPARSER_H
