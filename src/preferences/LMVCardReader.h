#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class Error;

// The fields of the customer's own address card that the account sheet
// fills, read from a vCard file (versions 2.1, 3.0 and 4.0). Any thread.
class LMVCardReader
{
public:
    struct Card
    {
        QString email;
        QString salutation;
        QString firstname;
        QString lastname;
        QString organisation;
        QString street;
        QString zip;
        QString city;
        QString state;
        QString country;
        QString phoneNumber;
    };

    // Larger files are no address card.
    static constexpr qsizetype MaximumFileSize = 1024 * 1024;

    // The first card of the data; none (with error) when the data holds no card.
    static std::optional<Card> cardFromData(const QByteArray &data, Error *error = nullptr);
    static std::optional<Card> cardFromFile(const QString &path, Error *error = nullptr);
};
