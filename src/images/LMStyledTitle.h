#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

// A source-list title: an icon attachment, then the name as styled text.
struct LMStyledTitle
{
    static constexpr QChar AttachmentCharacter = QChar(0xFFFC);

    QImage icon;
    QString name;
    bool blankAfterIcon = true;
    qreal pointSize = 11;
    qreal baselineOffset = 4;

    // The text as the title's plain string: the attachment character stands for the icon.
    QString plainText() const
    {
        return QString(AttachmentCharacter) + (blankAfterIcon ? QStringLiteral(" ") : QString()) + name;
    }
    bool operator==(const LMStyledTitle &other) const
    {
        return plainText() == other.plainText() && pointSize == other.pointSize && icon == other.icon;
    }
};

Q_DECLARE_METATYPE(LMStyledTitle)
