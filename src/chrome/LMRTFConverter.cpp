/*
 * Reads RTF in a single pass and builds HTML as it goes. Plain bytes gather in m_bytes, are
 * decoded and escaped as one run with the current style, and land in m_paragraph; finished
 * paragraphs go to m_html, finished cells to m_row and finished rows to m_html. A stack of styles
 * follows the braces. Pending bytes must be flushed before the style changes or markup is added,
 * or text would take the wrong format or land out of order.
 */
#include "chrome/LMRTFConverter.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace LMRTFConverter {

namespace {
// Groups that hold no text of the document.
const QList<QByteArray> &skippedDestinations()
{
    static const QList<QByteArray> names{"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                         "footer", "listtable", "listoverridetable", "generator"};
    return names;
}

// The state that a brace group inherits and that its end restores, including whether its text is
// dropped.
struct Style
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool skip = false;
    int unicodeSkip = 1;
};

class Converter
{
public:
    explicit Converter(const QByteArray &rtf) : m_in(rtf), m_decoder(QStringDecoder::Latin1) {}

    QString run()
    {
        m_stack.push_back(Style());
        while (m_pos < m_in.size()) {
            const char c = m_in.at(m_pos++);
            if (c == '{') {
                flushBytes();
                // The copy makes nested groups inherit everything, so a group inside a skipped one
                // is skipped too.
                m_stack.push_back(m_stack.back());
            } else if (c == '}') {
                flushBytes();
                // The base style stays even with surplus closing braces, because style() needs a
                // non-empty stack.
                if (m_stack.size() > 1)
                    m_stack.pop_back();
            } else if (c == '\\') {
                controlWord();
            } else if (c != '\r' && c != '\n') {
                appendByte(c);
            }
        }
        flushBytes();
        endParagraph(false);
        closeTable();
        return m_html;
    }

private:
    Style &style() { return m_stack.back(); }

    void controlWord()
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in.at(m_pos);
        // The cast matters: isalpha is undefined for negative char values, which bytes above 127
        // can have.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in.at(m_pos))))
            word += m_in.at(m_pos++);
        QByteArray digits;
        if (m_pos < m_in.size() && (m_in.at(m_pos) == '-' || std::isdigit(static_cast<unsigned char>(m_in.at(m_pos))))) {
            digits += m_in.at(m_pos++);
            while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in.at(m_pos))))
                digits += m_in.at(m_pos++);
        }
        // One space after a control word ends it and is not text; a second space would be kept.
        if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
            ++m_pos;
        apply(word, digits.isEmpty() ? std::optional<int>() : std::optional<int>(digits.toInt()));
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\'': {
            // Two hex digits give one byte: \'e9 becomes 0xE9, which Latin-1 decodes as é. At the
            // end of the input mid returns fewer bytes, and the position moves on by just those.
            const QByteArray hex = m_in.mid(m_pos, 2);
            m_pos += hex.size();
            bool ok = false;
            const int value = hex.toInt(&ok, 16);
            if (ok)
                appendByte(static_cast<char>(value));
            break;
        }
        case '*':
            // Drops the rest of the group, whatever destination word follows.
            style().skip = true;
            break;
        case '~':
            appendText(QString(QChar(0x00A0)));
            break;
        case '\n':
        case '\r':
            endParagraph(true);
            break;
        case '\\':
        case '{':
        case '}':
            appendByte(c);
            break;
        default:
            break;
        }
    }

    void apply(const QByteArray &word, std::optional<int> param)
    {
        if (skippedDestinations().contains(word)) {
            style().skip = true;
            return;
        }
        // A switch without a number turns the format on, as does any number but 0: \b and \b1
        // start bold, \b0 ends it.
        const bool on = !param || *param != 0;
        if (word == "par") {
            endParagraph(true);
        } else if (word == "line") {
            appendMarkup(QStringLiteral("<br/>"));
        } else if (word == "tab") {
            appendMarkup(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
        } else if (word == "b") {
            setFormat(style().bold, on);
        } else if (word == "i") {
            setFormat(style().italic, on);
        } else if (word == "ul") {
            setFormat(style().underline, on);
        } else if (word == "ulnone") {
            setFormat(style().underline, false);
        } else if (word == "plain") {
            flushBytes();
            style().bold = style().italic = style().underline = false;
        } else if (word == "uc" && param) {
            style().unicodeSkip = std::max(0, *param);
        } else if (word == "u" && param) {
            // RTF writes the code as a signed 16-bit number, so -4064 stands for 61472.
            appendText(QString(QChar(static_cast<char16_t>(*param < 0 ? *param + 65536 : *param))));
            skipFallback();
        } else if (word == "trowd") {
            startRow();
        } else if (word == "cell") {
            endCell();
        } else if (word == "row") {
            endRow();
        } else if (word == "intbl") {
            m_inTable = true;
        } else if (word == "pard") {
            flushBytes();
            if (!m_rowOpen)
                m_inTable = false;
        }
    }

    void skipFallback()
    {
        for (int i = 0; i < style().unicodeSkip && m_pos < m_in.size(); ++i) {
            if (m_in.at(m_pos) == '\\' && m_pos + 1 < m_in.size() && m_in.at(m_pos + 1) == '\'')
                m_pos += 4;
            else if (m_in.at(m_pos) == '{' || m_in.at(m_pos) == '}')
                break;
            else
                ++m_pos;
        }
    }

    // The flag refers into the top of the style stack; flushing neither pushes nor pops, so the
    // reference stays valid.
    void setFormat(bool &flag, bool on)
    {
        flushBytes();
        flag = on;
    }

    void appendByte(char c)
    {
        if (!style().skip)
            m_bytes += c;
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        const QString text = m_decoder.decode(m_bytes);
        // Cleared before the text is passed on, because appendMarkup calls back into this method
        // and would otherwise not stop.
        m_bytes.clear();
        appendText(text);
    }

    // Each run carries its own complete tags, with underline innermost and bold outermost, so the
    // HTML nests properly however the RTF switches overlap.
    void appendText(const QString &text)
    {
        if (style().skip || text.isEmpty())
            return;
        QString piece = text.toHtmlEscaped();
        if (style().underline)
            piece = QStringLiteral("<u>%1</u>").arg(piece);
        if (style().italic)
            piece = QStringLiteral("<i>%1</i>").arg(piece);
        if (style().bold)
            piece = QStringLiteral("<b>%1</b>").arg(piece);
        appendMarkup(piece);
    }

    // Text marked as table content opens a row if none is open; text outside a table first closes
    // the one before it.
    void appendMarkup(const QString &markup)
    {
        flushBytes();
        if (style().skip)
            return;
        if (m_inTable && !m_rowOpen)
            startRow();
        if (!m_inTable)
            closeTable();
        m_paragraph += markup;
    }

    // With always set, an empty paragraph is kept as a blank line; the end of the input adds none.
    // Inside a table the break stays within the cell.
    void endParagraph(bool always)
    {
        flushBytes();
        if (m_inTable) {
            if (!m_paragraph.isEmpty())
                m_paragraph += QStringLiteral("<br/>");
            return;
        }
        if (m_paragraph.isEmpty() && !always)
            return;
        m_html += QStringLiteral("<p>%1</p>\n").arg(m_paragraph);
        m_paragraph.clear();
    }

    void startRow()
    {
        flushBytes();
        if (!m_tableOpen) {
            if (!m_paragraph.isEmpty()) {
                m_html += QStringLiteral("<p>%1</p>\n").arg(m_paragraph);
                m_paragraph.clear();
            }
            m_html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n");
            m_tableOpen = true;
        }
        // A repeated row definition leaves an open row alone, so the cells already gathered are
        // kept.
        if (!m_rowOpen) {
            m_row.clear();
            m_rowOpen = true;
        }
        m_inTable = true;
    }

    // An empty cell is written too, which keeps the columns aligned.
    void endCell()
    {
        flushBytes();
        if (!m_rowOpen)
            startRow();
        m_row += QStringLiteral("<td>%1</td>").arg(m_paragraph);
        m_paragraph.clear();
    }

    // Leaves the table open, so that a following row joins it.
    void endRow()
    {
        flushBytes();
        if (!m_rowOpen)
            return;
        m_html += QStringLiteral("<tr>%1</tr>\n").arg(m_row);
        m_row.clear();
        m_rowOpen = false;
    }

    void closeTable()
    {
        // An open row implies m_inTable, since \pard clears that only between rows; this branch
        // therefore serves the end of the input.
        if (m_rowOpen)
            endRow();
        if (m_tableOpen) {
            m_html += QStringLiteral("</table>\n");
            m_tableOpen = false;
        }
    }

    const QByteArray m_in;
    qsizetype m_pos = 0;
    QStringDecoder m_decoder;
    std::vector<Style> m_stack;
    QByteArray m_bytes;
    QString m_html;
    QString m_paragraph;
    QString m_row;
    bool m_inTable = false;
    bool m_tableOpen = false;
    bool m_rowOpen = false;
};
} // namespace

QString htmlFromRTF(const QByteArray &rtf)
{
    // A converter serves one run, as its position and output are not reset.
    return Converter(rtf).run();
}

QString htmlFromRTFFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return htmlFromRTF(file.readAll());
}

} // namespace LMRTFConverter
