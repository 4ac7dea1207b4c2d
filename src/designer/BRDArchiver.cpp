/*
 * Writes and reads design trees in a binary form of its own and reads them from keyed archives.
 * The binary form is a mark, a version and the root element; each element is its class name
 * followed by its own data, and decodeElement turns the name back into a blank object that reads
 * the rest. For keyed archives the unarchiver is given a maker for each class, and the finished
 * tree is checked before it is handed out. Both readers return either a complete tree or null.
 */
#include "designer/BRDArchiver.h"

#include <QDataStream>
#include <QIODevice>
#include <QSet>

#include <utility>
#include <vector>

#include "designer/BRDCutAreaElement.h"
#include "designer/BRDMaskElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/KeyedUnarchiver.h"
#include "platform/Error.h"

namespace {

const QByteArray kMagic("LMDA");
constexpr quint32 kFormatVersion = 1;
// The root is decoded at depth 0, so 64 nested levels are accepted and the 65th is refused. This
// keeps damaged data from exhausting the call stack.
constexpr int kMaximumDepth = 64;
const QString kErrorDomain = QStringLiteral("Lumaro");

// One counter per thread, so archives can be decoded on several threads at once.
thread_local int t_depth = 0;

// Writer and reader must both call this before the first value. Any change here alters the layout
// of the bytes and needs a new format version. Single precision means that a double is stored in
// four bytes and comes back rounded to a float.
void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

Error archiveError(const QString &text)
{
    return Error::withTexts(kErrorDomain, 0, text);
}

} // namespace

// These names are stored in archives, so they must stay as they are even if a class is renamed. A
// new element class needs its entry here, or its archives cannot be read back.
BRDElementPtr BRDArchiver::elementForClassName(const QString &className)
{
    if (className == QLatin1String("BRDElement"))
        return BRDElement::create();
    if (className == QLatin1String("BRDPhotoElement"))
        return BRDPhotoElement::create();
    if (className == QLatin1String("BRDMaskElement"))
        return BRDMaskElement::create();
    if (className == QLatin1String("BRDPictureElement"))
        return BRDPictureElement::create();
    if (className == QLatin1String("BRDPrintElement"))
        return BRDPrintElement::create();
    if (className == QLatin1String("BRDTextElement"))
        return BRDTextElement::create();
    if (className == QLatin1String("BRDPageElement"))
        return BRDPageElement::create();
    if (className == QLatin1String("BRDCutAreaElement"))
        return BRDCutAreaElement::create();
    return nullptr;
}

QByteArray BRDArchiver::sequentialDataWithRootElement(const BRDElementPtr &root)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    prepare(stream);
    stream.writeRawData(kMagic.constData(), int(kMagic.size()));
    stream << kFormatVersion;
    encodeElement(stream, root);
    return data;
}

void BRDArchiver::encodeElement(QDataStream &stream, const BRDElementPtr &element)
{
    // A null element is written as a null name without data. decodeElement answers it with null,
    // just as it does an unknown class.
    stream << (element ? element->archiveClassName() : QString());
    if (element)
        element->encodeSequential(stream);
}

BRDElementPtr BRDArchiver::decodeElement(QDataStream &stream)
{
    QString className;
    stream >> className;
    if (stream.status() != QDataStream::Ok || t_depth >= kMaximumDepth)
        return nullptr;
    BRDElementPtr element = elementForClassName(className);
    if (!element)
        return nullptr;
    // Children that the element reads through decodeElement see the raised depth. It is lowered
    // again whether or not decoding succeeded, so siblings start at the same level.
    ++t_depth;
    const bool decoded = element->decodeSequential(stream);
    --t_depth;
    return decoded ? element : nullptr;
}

BRDElementPtr BRDArchiver::elementWithSequentialData(const QByteArray &data, Error *error)
{
    QDataStream stream(data);
    prepare(stream);
    QByteArray magic(kMagic.size(), '\0');
    quint32 version = 0;
    // The mark was written raw, without a length, so exactly its four bytes are read back.
    if (stream.readRawData(magic.data(), int(magic.size())) != kMagic.size() || magic != kMagic) {
        setError(error, archiveError(QStringLiteral("The data is no design archive.")));
        return nullptr;
    }
    stream >> version;
    // Data that ends right after the mark leaves version at 0 and is refused here as well.
    if (version != kFormatVersion) {
        setError(error, archiveError(QStringLiteral("The design archive has an unknown version.")));
        return nullptr;
    }
    // Starts the count anew for this archive, so this method must not be called from within an
    // element's decodeSequential.
    t_depth = 0;
    BRDElementPtr root = decodeElement(stream);
    // Bytes left over after the root count as damage too.
    if (!root || stream.status() != QDataStream::Ok || !stream.atEnd()) {
        setError(error, archiveError(QStringLiteral("The design archive is damaged.")));
        return nullptr;
    }
    return root;
}

void BRDArchiver::registerElementClasses(KeyedUnarchiver &unarchiver)
{
    for (const char *name : {"BRDElement", "BRDPhotoElement", "BRDMaskElement", "BRDPictureElement", "BRDPrintElement",
                             "BRDTextElement", "BRDPageElement", "BRDCutAreaElement"}) {
        const QString className = QString::fromLatin1(name);
        unarchiver.registerClass(className, [className](const KeyedArchiveCoder &coder) {
            BRDElementPtr element = elementForClassName(className);
            // Not tested for null, because each name in the list above is known to
            // elementForClassName. A name added only here would crash.
            element->decodeKeyed(coder);
            // Wrapped as the base pointer type, which is the type elementWithKeyedArchiveData asks
            // the variant for.
            return QVariant::fromValue(element);
        });
    }
}

bool BRDArchiver::isSoundKeyedTree(const QList<BRDElementPtr> &roots)
{
    // An explicit stack: the walk must not itself be the recursion it guards against.
    QSet<const BRDElement *> seen;
    std::vector<std::pair<BRDElementPtr, int>> pending;
    for (const BRDElementPtr &root : roots)
        pending.emplace_back(root, 1);
    while (!pending.empty()) {
        // Copied, not referenced: pop_back destroys the entry in the next step.
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (!element)
            continue;
        // One set serves all roots, so an element shared by two of them fails as well. A cycle
        // ends here too, when the walk returns to an element it has seen.
        if (depth > BRDXMLReader::MaximumDepth || seen.contains(element.get()))
            return false;
        seen.insert(element.get());
        for (const BRDElementPtr &child : element->children())
            pending.emplace_back(child, depth + 1);
    }
    return true;
}

BRDElementPtr BRDArchiver::elementWithKeyedArchiveData(const QByteArray &data, Error *error)
{
    std::optional<KeyedUnarchiver> unarchiver = KeyedUnarchiver::fromData(data, error);
    if (!unarchiver)
        return nullptr;
    registerElementClasses(*unarchiver);
    const QVariant root = unarchiver->decodeTopObject();
    BRDElementPtr element = root.value<BRDElementPtr>();
    // Damage is tested before the missing element, so a broken archive is not reported as an empty
    // one.
    if (unarchiver->isDamaged() || (element && !isSoundKeyedTree({element}))) {
        setError(error, archiveError(QStringLiteral("The keyed archive's design tree is damaged.")));
        return nullptr;
    }
    if (!element)
        setError(error, archiveError(QStringLiteral("The keyed archive holds no design element.")));
    return element;
}
