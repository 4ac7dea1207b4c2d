#pragma once

#include <QString>

#include <functional>

class BRShoppingCart;
class Error;

// The cart package: a folder holding the cart file "Shopping Cart.vkt" and
// the picture folder "Shopping Cart StorageFolder". A save builds the new
// package beside the old one ("<package>.saving") and switches it in by one
// exchange of the two folders, so that a save cut off at any moment leaves
// the old or the new cart at the path; what a cut-off save leaves behind is
// cleaned by the next save or open. Main thread (it uses the shared cart).
namespace cartpackage {

inline const QString CartFileName = QStringLiteral("Shopping Cart.vkt");
inline const QString StorageFolderName = QStringLiteral("Shopping Cart StorageFolder");

// Writes more into the package while it is still staged (its folder given),
// so that it switches in with the rest. Its failures never fail the save.
using ExtraContents = std::function<void(const QString &stagedPackage)>;

// Saves the cart as the package at path, replacing what is there.
bool saveCartAtPath(BRShoppingCart &cart, const QString &path, Error *error, const ExtraContents &extraContents = {});
// Replaces the cart's contents with the package or bare cart file at path;
// the pictures are looked for beside the cart file. A bare file's path or
// the package's becomes the cart's file path when the read reports nothing.
bool loadCartAtPath(BRShoppingCart &cart, const QString &path, Error *error);

// Finishes or undoes a save of the package at path that was cut off.
void recoverCutOffSave(const QString &path);
QString stagingPath(const QString &path);

// Test hooks: called with the name of every step of a save as it is
// reached; and whether the switch may exchange the folders in one step.
void setSaveStepHookForTests(std::function<void(const QString &step)> hook);
void setExchangeSupportedForTests(bool supported);

} // namespace cartpackage
