/*
 * Copies text character by character, replacing controls with visible escapes: a short name where
 * there is one, otherwise hex, as \x07 or \x2028.
 */
#include "PrintableText.h"

namespace pluginhost {

QString escapedForText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // C0 and C1 controls, DEL, and Unicode's own line and paragraph separators.
        const bool control =
            code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029;
        // A backslash already in the text is copied as it is, so the result is for reading and
        // cannot be turned back.
        if (!control)
            escaped += c;
        else if (code == '\n')
            escaped += QLatin1String("\\n");
        else if (code == '\r')
            escaped += QLatin1String("\\r");
        else if (code == '\t')
            escaped += QLatin1String("\\t");
        else if (code == 0)
            escaped += QLatin1String("\\0");
        else
            escaped += QStringLiteral("\\x%1").arg(code, code > 0xff ? 4 : 2, 16, QLatin1Char('0'));
    }
    return escaped;
}

} // namespace pluginhost
