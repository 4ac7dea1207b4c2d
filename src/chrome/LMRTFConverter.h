#pragma once

#include <QByteArray>
#include <QString>

// Turns the edition's agreement and terms texts, stored as RTF, into HTML
// for a text browser. Covers what those texts use: paragraphs and line
// breaks, bold, italic and underline, tabs, escaped and Unicode characters
// and simple tables; every other control word and the font, colour, style
// and information tables are skipped. All text is escaped. Any thread.
namespace LMRTFConverter {

QString htmlFromRTF(const QByteArray &rtf);
// The RTF file's text as HTML; an empty string when it cannot be read.
QString htmlFromRTFFile(const QString &path);

} // namespace LMRTFConverter
