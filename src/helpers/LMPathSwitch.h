#pragma once

#include <QString>

// The two one-step moves that atomic saves of packages and book files build on:
// a reader sees the old or the new path, never neither.
namespace pathswitch {

// Exchanges two existing paths in one step (false where the file system cannot).
bool exchange(const QString &a, const QString &b);
// Moves from onto to in one step; an existing file at to is replaced, never a folder.
bool move(const QString &from, const QString &to);

// Writes the whole file and flushes it to the disk, so that the file a
// switch puts in place is whole after a power cut too.
bool writeDurably(const QString &path, const QByteArray &data);
// Flushes a folder's entries (files made or renamed in it) to the disk.
void syncFolder(const QString &folder);

} // namespace pathswitch
