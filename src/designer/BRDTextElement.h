#pragma once

#include "designer/BRDElement.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The label's text attributes as the renderer and the editors use them.
struct BRDTextAttributes
{
    Qt::Alignment alignment = Qt::AlignLeft;
    std::optional<QFont> font;   // in points
    std::optional<QColor> color;
    double lineHeight = 0.0;     // fixed line height in points; 0 when the font does not resolve
    bool underline = false;
};

// A styled text: the plain string with the attributes of its first character.
struct BRDStyledText
{
    QString string;
    BRDTextAttributes attributes;
};

// A text label (label_def): one block of text with one font, size, style,
// alignment and colour, laid out inside the element's rectangle with a fixed
// line height and cut at its height. The plain text is the source of truth;
// the styled text is rebuilt from it on every change. One thread at a time
// per label: the font cache is locked and every layout is the caller's own,
// so the order thread may lay out the labels of a frozen order copy while the
// main thread draws the ones on screen.
class BRDTextElement : public BRDElement
{
public:
    enum Alignment { LeftAlignment = 1, RightAlignment = 2, CenterAlignment = 3 };
    enum StyleBit { BoldBit = 1, ItalicBit = 2, UnderlineBit = 4, StrikeOutBit = 8 };

    static std::shared_ptr<BRDTextElement> create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDTextElement"); }

    void setType(int type) override; // always 16
    void readAttributes() override;
    void setXmlTree(const XMLTreePtr &tree) override;

    QString contents() const { return m_contents; }
    void setContents(const QString &contents);
    // Without the control characters below U+0020 other than line feed and carriage return.
    QString validContents() const;

    int alignment() const { return m_alignment; }
    void setAlignment(int alignment);
    Qt::Alignment appKitTextAlignment() const;
    void setAppKitTextAlignment(Qt::Alignment alignment);
    bool italic() const { return m_italic; }
    void setItalic(bool italic);
    bool bold() const { return m_bold; }
    void setBold(bool bold);
    bool underline() const { return m_underline; }
    void setUnderline(bool underline);
    bool strokeOut() const { return m_strokeOut; }
    void setStrokeOut(bool strokeOut);
    QString fontStyleAsString() const;

    // The font in points, bold and italic switched off where the family lacks them.
    std::optional<QFont> font();
    QString fontName() const { return m_fontName; }
    void setFontName(const QString &name); // a null name is ignored
    int fontSize() const { return m_fontSize; }
    void setFontSize(int size);
    float fontScale() const { return m_fontScale; } // millimetres per point
    std::optional<QColor> color() const { return m_color; }
    void setColor(const std::optional<QColor> &color);
    int maxLength() const { return m_maxLength; } // -1: no limit
    void setMaxLength(int maxLength) { m_maxLength = maxLength; }
    bool isEditing() const { return false; }
    bool hasIllegalCharacters() const { return m_hasIllegalChars; }

    BRDTextAttributes contentsAttributes();
    BRDStyledText attributedContents();
    void setAttributedContents(const BRDStyledText &styled);

    // Draws into rect (view units) at factor view units per millimetre; main thread.
    void drawInRect(QPainter &painter, const QRectF &rect, float factor, bool clearEmpty);
    QRectF textDrawingRect() const { return m_textDrawingRect; }
    float scale() const { return m_scale; }

    // The visible text with a line feed at every soft line break.
    QString contentWithManualBreaksAndCroppedToVisible();

    bool isEmpty() const override { return m_contents.isEmpty(); }
    void clearContent() override;
    BRDElementList children() const override { return {}; }
    BRDElementList childrenWithType(int, bool) const override { return {}; }
    BRDElementPtr childAtIndex(int) const override { return nullptr; }

    // Design XML content: the font element, then the lines and paragraph lists.
    QString fontXMLOutput();
    QString textXMLString() const;
    QString linesXMLString();
    QString additionalInternalXMLContent() const override;

    // "$bbggrr" or "$bbggrraa"; nothing for any other length.
    static std::optional<QColor> colorFromHexString(const QString &text);
    static QString hexStringFromColor(const std::optional<QColor> &color);

    void encodeSequential(QDataStream &stream) const override;
    bool decodeSequential(QDataStream &stream) override;
    void decodeKeyed(const KeyedArchiveCoder &coder) override;

protected:
    BRDTextElement();

private:
    struct LaidLine
    {
        int start = 0;   // in the valid text
        int length = 0;  // characters of the fragment, break excluded
        bool wrapped = false;
        double y = 0.0;  // top, in points
        double x = 0.0;
    };
    void rebuildStyledText();
    void readStyle(const QString &style);
    // The attributes the text is laid out and drawn with. Drawing marks
    // nothing: a book shown on the screen is not a changed book.
    BRDTextAttributes textAttributes();
    // Lays the valid text out in a container of that size in points; only the lines that fit.
    QList<LaidLine> layoutLines(QSizeF container);

    QString m_contents;
    QRectF m_textDrawingRect;
    QString m_fontName = QStringLiteral("Arial");
    qint32 m_fontSize = 16;
    float m_fontScale = 1.0f / 2.835f;
    qint32 m_alignment = 0;
    bool m_italic = false;
    bool m_bold = false;
    bool m_underline = false;
    bool m_strokeOut = false;
    bool m_hasIllegalChars = false;
    std::optional<QColor> m_color = QColor(0, 0, 0);
    qint32 m_maxLength = -1;
    float m_scale = 1.0f;
    QColor m_emptyFillColor = QColor(255, 255, 255);
    QColor m_emptyFrameColor = QColor(178, 178, 178);
    std::optional<BRDStyledText> m_attributedContents;
};
