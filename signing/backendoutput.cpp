/*
 * Helpers for back-end output: ExtractBraceBlocks gathers the result blocks, SplitDelimited reads
 * a ";" list back, and AppendKeepingTail bounds how much output is held in memory.
 */
#include "backendoutput.h"

QString ExtractBraceBlocks(const QString& text)
{
    QString result;
    int open = text.indexOf(QLatin1Char('{'));
    while (open >= 0) {
        // The search for "}" starts at the "{", so "{a{b}c}" yields "{a{b}", and a "{" with no
        // later "}" ends the scan: "{a}x{b" gives "{a}".
        const int close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        if (!result.isEmpty())
            result += QLatin1Char(';');
        result += text.mid(open, close - open + 1);
        open = text.indexOf(QLatin1Char('{'), close + 1);
    }
    return result;
}

QStringList SplitDelimited(const QString& s)
{
    const QChar sep = QLatin1Char(';');
    const QChar quote = QLatin1Char('"');
    QStringList pieces;
    const int n = s.size();
    int i = 0;
    bool first = true;
    while (i < n) {
        // Skips the ";" that ended the previous piece; a trailing ";" adds one empty piece. For
        // example, a;"b""c"x; gives a, b"c, x and an empty piece.
        if (!first && s.at(i) == sep) {
            ++i;
            if (i == n) {
                pieces.append(QString());
                break;
            }
        }
        first = false;
        if (s.at(i) == quote) {
            QString piece;
            ++i;
            while (i < n) {
                if (s.at(i) == quote) {
                    if (i + 1 < n && s.at(i + 1) == quote) {
                        piece += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += s.at(i++);
            }
            pieces.append(piece);
        } else {
            int end = s.indexOf(sep, i);
            if (end < 0)
                end = n;
            pieces.append(s.mid(i, end - i));
            i = end;
        }
    }
    return pieces;
}

QString JoinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

qsizetype AppendKeepingTail(QStringList& chunks, qsizetype& length, const QString& chunk, qsizetype limit)
{
    chunks.append(chunk);
    length += chunk.size();
    qsizetype dropped = 0;
    // At least one chunk always stays, so a chunk longer than limit is kept whole. With limit 10,
    // chunks "abcd" and "efg" (length 7), adding "hijkl" makes 12, "abcd" goes, length becomes 8
    // and the call returns 4.
    while (length > limit && chunks.size() > 1) {
        length -= chunks.first().size();
        dropped += chunks.first().size();
        chunks.removeFirst();
    }
    return dropped;
}
