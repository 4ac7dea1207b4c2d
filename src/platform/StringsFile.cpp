/*
 * Turns the bytes of a strings file into a map in one forward pass. fromFile opens the file and
 * hands its bytes to fromData, which decodes them to text and runs a Parser over it. The parser's
 * methods share one position, one line count and one problem text; the first failure ends the
 * pass, and no partial map is returned. The failure then travels up as an empty optional, with
 * fromFile adding the path to the error.
 */
#include "platform/StringsFile.h"

#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QStringDecoder>

namespace StringsFile {

namespace {

enum ErrorCode { ReadFailed = 1, BadEncoding = 2, BadSyntax = 3 };

// The byte order mark alone picks the encoding; without one the data is taken as UTF-8. Empty data
// decodes to an empty text, which parses to an empty map and is no failure.
std::optional<QString> decode(const QByteArray &data)
{
    QStringDecoder::Encoding encoding = QStringDecoder::Utf8;
    qsizetype skip = 0;
    if (data.startsWith("\xFF\xFE")) {
        encoding = QStringDecoder::Utf16LE;
        skip = 2;
    } else if (data.startsWith("\xFE\xFF")) {
        encoding = QStringDecoder::Utf16BE;
        skip = 2;
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    // UTF-16 comes in units of two bytes: a mark followed by 3 bytes leaves 3 % 2 = 1, half a
    // unit, and is refused.
    if (encoding != QStringDecoder::Utf8 && (data.size() - skip) % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(data).sliced(skip));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Letters and digits of any script count. Since '/' is allowed, a comment can start only between
// tokens: a//b is read as one word.
bool isUnquotedChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'-' || c == u'/' || c == u':' || c == u'$';
}

// A recursive-descent reader over the decoded text; every failure names its line.
class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) {}

    // Each round reads one pair, and the only successful way out is the end of the text between
    // two pairs. Each break leads to the failure below, so a last pair without its ';' fails the
    // whole text. m_line is then the line where reading stopped, which for an unterminated string
    // or comment is the last one, not where it opened.
    std::optional<QVariantMap> parse(QString *problem)
    {
        QVariantMap result;
        while (skipSpaceAndComments()) {
            if (atEnd())
                return result;
            QString key, value;
            if (!readString(&key))
                break;
            if (!skipSpaceAndComments())
                break;
            if (peek() == u';') {
                // A lone key stands for itself.
                value = key;
            } else {
                if (!expect(u'=') || !skipSpaceAndComments() || !readString(&value) || !skipSpaceAndComments())
                    break;
            }
            if (!expect(u';'))
                break;
            result.insert(key, value);
        }
        *problem = QStringLiteral("%1 at line %2").arg(m_problem).arg(m_line);
        return std::nullopt;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, so callers can compare one or two characters ahead
    // without checking the length.
    QChar peek(qsizetype ahead = 0) const
    {
        return m_pos + ahead < m_text.size() ? m_text.at(m_pos + ahead) : QChar();
    }
    // Does not check the end: callers make sure a character is left. Text is consumed through here
    // so that m_line stays right.
    QChar take()
    {
        const QChar c = m_text.at(m_pos++);
        if (c == u'\n')
            ++m_line;
        return c;
    }
    // Answers false so that a caller can record the problem and return in one statement.
    bool fail(const QString &problem)
    {
        m_problem = problem;
        return false;
    }

    bool expect(QChar c)
    {
        if (peek() != c)
            return fail(atEnd() ? QStringLiteral("Unexpected end of text, expected '%1'").arg(c)
                                : QStringLiteral("Expected '%1'").arg(c));
        take();
        return true;
    }

    // False only on an unterminated block comment.
    bool skipSpaceAndComments()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                take();
            } else if (c == u'/' && peek(1) == u'/') {
                while (!atEnd() && peek() != u'\n')
                    take();
            } else if (c == u'/' && peek(1) == u'*') {
                take();
                take();
                // At the end of the text peek gives null characters, which keep this condition
                // true, so the check inside is what ends the loop.
                while (!(peek() == u'*' && peek(1) == u'/')) {
                    if (atEnd())
                        return fail(QStringLiteral("Unterminated comment"));
                    take();
                }
                take();
                take();
            } else {
                break;
            }
        }
        return true;
    }

    // An unquoted string needs at least one character; an empty one has to be written as "".
    bool readString(QString *out)
    {
        if (peek() == u'"')
            return readQuoted(out);
        const qsizetype start = m_pos;
        while (!atEnd() && isUnquotedChar(peek()))
            take();
        if (m_pos == start)
            return fail(atEnd() ? QStringLiteral("Unexpected end of text, expected a string")
                                : QStringLiteral("Unexpected character '%1'").arg(peek()));
        *out = m_text.mid(start, m_pos - start);
        return true;
    }

    // A line break inside the quotes is kept as part of the string, and take counts it.
    bool readQuoted(QString *out)
    {
        take();
        QString s;
        for (;;) {
            if (atEnd())
                return fail(QStringLiteral("Unterminated string"));
            const QChar c = take();
            if (c == u'"')
                break;
            if (c != u'\\') {
                s += c;
                continue;
            }
            // readEscape takes a character without checking, so a backslash that ends the text is
            // caught here.
            if (atEnd())
                return fail(QStringLiteral("Unterminated string"));
            s += readEscape();
        }
        *out = s;
        return true;
    }

    // After a backslash: the character the escape stands for.
    QChar readEscape()
    {
        const QChar c = take();
        switch (c.unicode()) {
        case 'n': return u'\n';
        case 't': return u'\t';
        case 'r': return u'\r';
        case 'a': return QChar(7);
        case 'b': return QChar(8);
        case 'f': return QChar(12);
        case 'v': return QChar(11);
        case 'U':
        // Up to four hex digits make one UTF-16 unit: \U00e9 gives 0xE9. A character beyond 16
        // bits is written as two escapes, one for each surrogate.
        case 'u': return QChar(char16_t(readDigits(16, 4)));
        default:
            break;
        }
        if (c >= u'0' && c <= u'7') {
            // The digit just taken is the first of the number, so the position steps back for
            // readDigits to see it; it is no line break, so m_line stays right. \101 gives 1 * 64
            // + 0 * 8 + 1 = 65, the letter A.
            --m_pos;
            return QChar(char16_t(readDigits(8, 3) & 0xFF));
        }
        // \" \\ \' and any other character stand for themselves.
        return c;
    }

    // Stops at the first character that is no digit of the base and leaves it unread, so \x-style
    // runs shorter than maxDigits are accepted as they stand.
    uint readDigits(int base, int maxDigits)
    {
        uint value = 0;
        for (int i = 0; i < maxDigits && !atEnd(); ++i) {
            const int digit = digitValue(peek());
            if (digit < 0 || digit >= base)
                break;
            value = value * uint(base) + uint(digit);
            take();
        }
        return value;
    }

    static int digitValue(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    }

    // A reference, not a copy: the text must outlive the parser, as the local one in fromData
    // does.
    const QString &m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    QString m_problem;
};

} // namespace

// BadEncoding means no text was obtained at all; BadSyntax carries the parser's problem with its
// line number.
std::optional<QVariantMap> fromData(const QByteArray &data, Error *error)
{
    const std::optional<QString> text = decode(data);
    if (!text) {
        setError(error, Error::withTexts(ErrorDomain, BadEncoding,
                                         QStringLiteral("The strings file is not valid UTF-8 or UTF-16 text.")));
        return std::nullopt;
    }
    QString problem;
    std::optional<QVariantMap> result = Parser(*text).parse(&problem);
    if (!result)
        setError(error, Error::withTexts(ErrorDomain, BadSyntax,
                                         QStringLiteral("The strings file could not be read."), problem));
    return result;
}

std::optional<QVariantMap> fromFile(const QString &path, Error *error)
{
    // An edition's data or a settings file may be handed over as a pipe or
    // a link to a device: only a bounded regular file is read.
    QFile file;
    QString refused;
    if (!regularfile::open(file, path, regularfile::kLargestDocument, &refused)) {
        setError(error, Error(ErrorDomain, ReadFailed,
                              {{Error::LocalizedDescriptionKey, refused}, {Error::FilePathKey, path}}));
        return std::nullopt;
    }
    // fromData knows no path, so its error is rebuilt here with the same domain and code and the
    // path added.
    std::optional<QVariantMap> result = fromData(file.readAll(), error);
    if (!result && error) {
        QVariantMap info = error->userInfo();
        info.insert(Error::FilePathKey, path);
        *error = Error(error->domain(), error->code(), info);
    }
    return result;
}

} // namespace StringsFile
