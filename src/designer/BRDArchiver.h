#pragma once

#include "designer/BRDElement.h"

#include <QByteArray>
#include <QString>

class Error;
class KeyedUnarchiver;
class QDataStream;

// The two archive forms of design trees. The sequential form is our own
// binary layout (the compiled layout cache); the keyed form is read from the
// pages files of old-format books. Any thread; the tree belongs to the caller.
class BRDArchiver
{
public:
    static QByteArray sequentialDataWithRootElement(const BRDElementPtr &root);
    // Nothing, with the error filled, for data that is not a whole archive of ours.
    static BRDElementPtr elementWithSequentialData(const QByteArray &data, Error *error = nullptr);
    static BRDElementPtr elementWithKeyedArchiveData(const QByteArray &data, Error *error = nullptr);

    // One element with its class name, for the kinds' children.
    static void encodeElement(QDataStream &stream, const BRDElementPtr &element);
    static BRDElementPtr decodeElement(QDataStream &stream);
    // A blank element of the archived class; nothing for an unknown class.
    static BRDElementPtr elementForClassName(const QString &className);
    // Lets the unarchiver make design elements.
    static void registerElementClasses(KeyedUnarchiver &unarchiver);
    // Whether the element trees a keyed archive gave are trees at all: no
    // element twice (a fan-out that would multiply every walk) and none
    // deeper than the design reader takes (the top counts as one level).
    static bool isSoundKeyedTree(const QList<BRDElementPtr> &roots);
};
