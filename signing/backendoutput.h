#pragma once
// What the signing worker makes of a back end's output: the token and key-store back end gives
// its result in brace-delimited blocks, which may hold several results separated by ";".

#include <QString>
#include <QStringList>

// The brace-delimited blocks of text, "{" to the next "}" (no nesting), joined with ";".
QString ExtractBraceBlocks(const QString& text);

// Reads back a ";"-delimited text: only ";" separates; a piece that starts with a double quote is
// a quoted field (a doubled quote stands for one) and whatever follows its closing quote up to the
// next ";" is a piece of its own.
QStringList SplitDelimited(const QString& text);

// How much of a back end's output is held: a back end that writes far more (a loop gone wrong)
// must not take the program's memory with it.
constexpr qsizetype kBackendOutputKept = 16 * 1024 * 1024;

// Adds chunk at the end of chunks, which holds at most limit characters in whole chunks: the
// earliest go first, the newest always stays. length is the running total of the list's
// characters, kept by the caller; returns how many characters were let go.
qsizetype AppendKeepingTail(QStringList& chunks, qsizetype& length, const QString& chunk,
                            qsizetype limit = kBackendOutputKept);

// The lines, each followed by CR LF.
QString JoinLines(const QStringList& lines);
