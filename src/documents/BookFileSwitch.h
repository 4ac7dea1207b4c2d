#pragma once

#include <QByteArray>
#include <QString>

// How a saved book replaces the one before it. The new book file and picture
// folder are built beside the old ones under "<name>.saving" and switched in
// by renames: a package by exchanging the two folders in one step; a plain
// book, whose file and picture folder no one rename switches, by keeping the
// old picture folder as "<N>-Data_" until the book file's own rename, which
// commits the save. Any thread.
namespace bookfileswitch {

// "<path>.saving": the staged book file or package of a book at path.
QString stagingPath(const QString &bookPath);
// The picture folder beside a plain book file: "<N>-Data".
QString sideFolderPath(const QString &bookPath);
// "<N>-Data_": the old picture folder while a plain save is switched in.
QString keptFolderPath(const QString &pictureFolder);

// Finishes or undoes a save of the book at bookPath that was cut off (the
// program ended during it), so that the book opens as the old or the new one.
void recoverCutOffSave(const QString &bookPath);

// Writes the whole book file and flushes it and the folder it lies in to the
// disk, as a cart file is, so that the switch after it puts a whole file in
// place even across a power cut. The copied pictures are not flushed one by
// one: that would cost a save several times the copying.
bool writeFile(const QString &path, const QByteArray &data);

} // namespace bookfileswitch
