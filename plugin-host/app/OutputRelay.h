#ifndef OUTPUTRELAY_H
#define OUTPUTRELAY_H

// What the plugin writes, passed on to stderr as it comes: a read at a
// time, never more in all than a flood's first megabyte, and its last
// words kept for the verdict.

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace pluginhost {

class OutputRelay {
public:
    explicit OutputRelay(QFile& file)
        : output(file)
    {
    }

    void passOn();

    // The tail, as text whose every line end is written out.
    QString lastWords() const { return QString::fromUtf8(tail).trimmed(); }

private:
    static constexpr qint64 maxPassedOn = 1 << 20;
    static constexpr int tailBytes = 4096;

    void keepLast(const QByteArray& written) { tail = (tail + written).right(tailBytes); }

    QFile& output;
    qint64 passedOn = 0;
    bool silenced = false;
    QByteArray tail;
};

} // namespace pluginhost

#endif // OUTPUTRELAY_H
