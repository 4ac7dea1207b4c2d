#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class Error;

// Reads the large XML property lists of the photo libraries straight from a
// pugixml tree into QVariant (the general reader is several times slower on
// files of tens of megabytes); binary property lists go to the general reader.
// The values are those of PropertyList::fromData. Any thread.
namespace LMPropertyListReader {

std::optional<QVariant> fromData(QByteArray data, Error *error = nullptr);
std::optional<QVariant> fromFile(const QString &path, Error *error = nullptr);

} // namespace LMPropertyListReader
