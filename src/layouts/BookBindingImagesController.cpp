/*
 * Reads the binding pictures described in the book packages and answers which of them belong to an
 * element of a book. Loading fills a table from photo book id to page group to image id; a lookup
 * matches the element's class, page key and position against the rules of a ruleset, and the keys
 * collected that way lead into the table. The constructor builds the rulesets and debug masks that
 * lookups and drawing rely on, so they exist before the first request. One controller is shared
 * behind a mutex, and its composition queue hands finished images back on worker threads, which is
 * why the queue is the first thing to end.
 */
#include "layouts/BookBindingImagesController.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cmath>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/XMLTree.h"
#include "layouts/BookBindingCompositionQueue.h"
#include "layouts/LMBindingImageView.h"
#include "platform/Bundle.h"
#include "renderer/LMNamedImages.h"

using namespace bookbinding;

namespace {

// Returns a reference to the owning pointer, so that sharedController can fill it and
// resetForTests can empty it. Hold bookBindingsSharedMutex while touching it.
std::unique_ptr<BookBindingImagesController> &bookBindingsShared()
{
    static std::unique_ptr<BookBindingImagesController> controller;
    return controller;
}

// A preview drawn on a worker may ask for the controller first.
std::mutex &bookBindingsSharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

const QString kBookBindingsMalformed = QStringLiteral("Empty or malformed bookBindings.xml");

// Attributes that must read as a number: whether a negative value is allowed.
const QList<std::pair<QString, bool>> kBookBindingsNumberAttributes{
    {QStringLiteral("width"), false},    {QStringLiteral("min_width"), false},   {QStringLiteral("height"), false},
    {QStringLiteral("scale_x"), false},  {QStringLiteral("scale_y"), false},     {QStringLiteral("offset_x"), true},
    {QStringLiteral("offset_y"), true},  {QStringLiteral("opacity"), false},     {QStringLiteral("shadow"), true},
    {QStringLiteral("shadow_x"), true},  {QStringLiteral("shadow_y"), true},     {QStringLiteral("shadow_blur"), false},
    {QStringLiteral("shadow_opacity"), false}, {QStringLiteral("wrap_x"), true}, {QStringLiteral("wrap_y"), true},
};

// Packs a rule as a variant map, the form that bindingImagesForElement reads and dumpRulesets can
// write out directly.
QVariantMap bookBindingsRule(const QStringList &keys, const QString &elementClass, const QString &pageKey,
                             int position)
{
    return {{kLMBookBindingRuleKeys, keys},
            {kLMBookBindingRuleElementClassName, elementClass},
            {kLMBookBindingRulePageKey, pageKey},
            {kLMBookBindingRulePagePosition, position}};
}

// Page and print elements also match through derived classes, and "BRDElement" matches everything.
// Any other name has to equal the archive class name exactly.
bool bookBindingsIsKindOf(const BRDElement &element, const QString &className)
{
    if (className == QLatin1String("BRDPageElement"))
        return dynamic_cast<const BRDPageElement *>(&element) != nullptr;
    if (className == QLatin1String("BRDPrintElement"))
        return dynamic_cast<const BRDPrintElement *>(&element) != nullptr;
    return className == QLatin1String("BRDElement") || element.archiveClassName() == className;
}

} // namespace

QString bookBindingColourSuffix(const BRBook &book);

// The hex colour of the book's selected cover colour as ids carry it ("RRGGBB"); empty without one.
QString bookBindingColourSuffix(const BRBook &book)
{
    // One leading sign is removed, so "#A1B2C3" gives "A1B2C3" and a lookup then tries
    // "cover.outside_A1B2C3". Upper and lower case are kept, so the colour has to be written as in
    // the image ids.
    QString hex = book.selectedCoverBackgroundColor().value(BRBook::CoverBackgroundColorHexColorAttributeName).toString();
    if (hex.startsWith(u'$') || hex.startsWith(u'#'))
        hex.remove(0, 1);
    return hex;
}

// Creates the controller on first use, with the lock held throughout. Nothing in the constructor
// may therefore call sharedController, as the mutex is not recursive. The returned pointer stays
// valid until resetForTests.
BookBindingImagesController *BookBindingImagesController::sharedController()
{
    std::lock_guard lock(bookBindingsSharedMutex());
    auto &shared = bookBindingsShared();
    if (!shared)
        shared = std::make_unique<BookBindingImagesController>();
    return shared.get();
}

// Takes the controller out under the lock and destroys it afterwards. Pointers obtained earlier
// dangle from then on, and the next sharedController call builds a new one that has to load its
// packages again.
void BookBindingImagesController::resetForTests()
{
    std::unique_ptr<BookBindingImagesController> going;
    {
        std::lock_guard lock(bookBindingsSharedMutex());
        going = std::move(bookBindingsShared());
    }
    // Its workers end outside the lock: what they finish may ask for the controller.
    going.reset();
}

BookBindingImagesController::BookBindingImagesController()
    : m_compositions(std::make_unique<BookBindingCompositionQueue>(
          [this](const BookBindingComposition &composition, const QImage &image) {
              compositionFinished(composition, image);
          }))
{
    // Rulesets and masks are set up here, before the controller is handed to anyone who could ask
    // for pictures.
    init();
    BRPreferences *preferences = BRPreferences::preferences();
    m_cacheMarking = preferences->boolForCompanyKey(LMBookBindingCacheMarkingEnabled);
    m_cacheDumps = preferences->boolForCompanyKey(LMBookBindingCacheTIFFDumpEnabled);
    LMLogWarn("experimental: LMBookBindingCacheEnabled is on (marking: %d, TIFFDump(/tmp): %d)", int(m_cacheMarking),
              int(m_cacheDumps));
}

BookBindingImagesController::~BookBindingImagesController()
{
    // The queue's destructor waits for running compositions, whose handler calls back into this
    // object. Ending it here, explicitly, means that all other members still exist while that
    // happens.
    m_compositions.reset();
}

void BookBindingImagesController::init()
{
    // The three masks share one layout, a bit per location, and bookDrawingMaskHas in the drawing
    // code tests them.
    createRulesets();
    bookBindingMarkMask = locationMaskFromCompanyKey(QStringLiteral("LMBookBindingImagesMark"));
    bookBindingLogMask = locationMaskFromCompanyKey(QStringLiteral("LMBookBindingImagesLog"));
    bookBindingHideMask = locationMaskFromCompanyKey(QStringLiteral("LMBookBindingImagesHide"));
    if (bookBindingMarkMask || bookBindingLogMask || bookBindingHideMask)
        LMLogDebug("BookBinding DebugMasks: Mark: %08x Log: %08x Hide: %08x", bookBindingMarkMask, bookBindingLogMask,
                   bookBindingHideMask);
}

// The order of the rules counts. A lookup collects the keys of all matching rules in this order,
// and the pictures are later painted in the order found, so moving a rule changes what lies on
// top.
void BookBindingImagesController::createRulesets()
{
    const QString page = QStringLiteral("BRDPageElement");
    const QString print = QStringLiteral("BRDPrintElement");
    const QString any = QStringLiteral("BRDElement");
    const QString cover = kLMPageKeyCover;
    const QString inner = kLMPageKeyInner;
    m_rulesets.clear();
    // Several rules can match one element. For a double print element on a cover that is not old
    // style, the keys are cover.outside, cover.outsidePrint, cover.contentLeft and
    // cover.contentRight, in that order.
    m_rulesets.insert(kLMBookBindingRulesetBook,
                      {
                          bookBindingsRule({QStringLiteral("cover.outsidePage")}, page, cover, kPositionAny),
                          bookBindingsRule({QStringLiteral("cover.outside")}, kLMBookBindingAutoOldStyle, cover,
                                           kPositionDouble),
                          bookBindingsRule({QStringLiteral("cover.outsidePrint")}, print, cover, kPositionAny),
                          bookBindingsRule({QStringLiteral("cover.contentLeft")}, print, cover, kPositionLeft),
                          bookBindingsRule({QStringLiteral("cover.contentRight")}, print, cover, kPositionRight),
                          bookBindingsRule({QStringLiteral("cover.contentLeft"), QStringLiteral("cover.contentRight")},
                                           print, cover, kPositionDouble),
                          bookBindingsRule({QStringLiteral("inner.left")}, print, inner, kPositionLeft),
                          bookBindingsRule({QStringLiteral("inner.right")}, print, inner, kPositionRight),
                          bookBindingsRule({QStringLiteral("inner.left"), QStringLiteral("inner.right")}, print, inner,
                                           kPositionDouble),
                      });
    // A key with a leading dot takes the element's page key as its group: ".outsidePageOverlay"
    // becomes "inner.outsidePageOverlay" on an inner page. The outsidePrintOverlay rule also
    // matches on any page, but its key names the cover group outright.
    m_rulesets.insert(
        kLMBookBindingRulesetOverlayBook,
        {
            bookBindingsRule({QStringLiteral(".outsidePageOverlay")}, page, kLMPageKeyAny, kPositionAny),
            bookBindingsRule({QStringLiteral("cover.outsideOverlay")}, kLMBookBindingAutoOldStyle, cover, kPositionAny),
            bookBindingsRule({QStringLiteral("cover.outsidePrintOverlay")}, print, kLMPageKeyAny, kPositionAny),
            bookBindingsRule({QStringLiteral("cover.innerOverlay")}, page, inner, kPositionAny),
            bookBindingsRule({QStringLiteral("inner.leftOverlay")}, print, inner, kPositionLeft),
            bookBindingsRule({QStringLiteral("inner.rightOverlay")}, print, inner, kPositionRight),
            bookBindingsRule({QStringLiteral("inner.leftOverlay"), QStringLiteral("inner.rightOverlay")}, print, inner,
                             kPositionDouble),
            bookBindingsRule({QStringLiteral("cover.contentLeftOverlay")}, print, cover, kPositionLeft),
            bookBindingsRule({QStringLiteral("cover.contentRightOverlay")}, print, cover, kPositionRight),
            bookBindingsRule({QStringLiteral("cover.contentLeftOverlay"), QStringLiteral("cover.contentRightOverlay")},
                             print, cover, kPositionDouble),
        });
    // These rules accept any element, page and position, so both keys are tried on every lookup in
    // this ruleset.
    m_rulesets.insert(kLMBookBindingRulesetInsideCover,
                      {
                          bookBindingsRule({QStringLiteral("cover.inside")}, any, kLMPageKeyAny, kPositionAny),
                          bookBindingsRule({QStringLiteral("cover.insideOverlay")}, any, kLMPageKeyAny, kPositionAny),
                      });
    m_rulesets.insert(kLMBookBindingRulesetOverlayCover,
                      {bookBindingsRule({QStringLiteral("cover.innerOverlay")}, any, cover, kPositionAny)});
    // Comes last, so that the dump holds the complete rulesets.
    if (BRPreferences::preferences()->boolForCompanyKey(LMBookBindingDumpRulesets))
        dumpRulesets();
}

// A null text means that the attribute is absent and gives the default place. An empty but present
// attribute is looked up like any other text. An unknown name gives no value, which leaves the
// reporting to the caller.
std::optional<int> BookBindingImagesController::LM_locationNumberForXMLAttribute(const QString &text)
{
    if (text.isNull())
        return LocationLeftAndRight;
    const qsizetype index = kLocationNames.indexOf(text);
    if (index < 0)
        return std::nullopt;
    // The first name in the list has number -1 and the fourth 2. The debug masks undo this shift
    // by adding one.
    return int(index) - 1;
}

// Reads one photo book into groups of image lists without touching the controller's table. An
// entry without a name or without a loadable picture is skipped with a warning, so one bad entry
// does not cost the rest of the book.
LMBindingImageRecord BookBindingImagesController::recordFromPhotobookElement(const XMLTree &photobook) const
{
    const QString photobookId = photobook.attributeNamed(QStringLiteral("id"));
    LMBindingImageRecord record;
    for (const XMLTreePtr &groupNode : photobook.children()) {
        if (groupNode->type() != XMLTree::Element)
            continue;
        // Groups are kept under this id. If a photo book has two groups with the same id, the
        // later one replaces the earlier one instead of adding to it.
        const QString groupId = groupNode->attributeNamed(QStringLiteral("id"));
        LMBindingImageGroup group;
        for (const XMLTreePtr &node : groupNode->children()) {
            if (node->type() != XMLTree::Element)
                continue;
            QVariantMap attributes;
            const QVariantMap written = node->attributes();
            // All values are decoded before any is used, so the name, the numbers and the id below
            // are plain text.
            for (auto it = written.begin(); it != written.end(); ++it)
                attributes.insert(it.key(), XMLTree::decodedText(it.value().toString()));
            const QString name = attributes.value(kEntryName).toString();
            // 1. Skip an entry without a picture name.
            if (name.isEmpty()) {
                LMLogWarn("Book Binding Image path not found in page %@", groupId);
                continue;
            }
            // 2. Make the entry, loading a real picture.
            auto entry = std::make_shared<LMBindingImageEntry>();
            // A virtual entry stays without a picture at load time; fillBindingImageDrawingInfo
            // finds a maker for it when it is drawn.
            entry->isVirtual = name.startsWith(kVirtualPrefix);
            if (!entry->isVirtual) {
                // A named image comes first; the encrypted PNG in the package named after the
                // photo book is tried when there is none.
                entry->image = namedimages::imageNamed(name);
                if (entry->image.isNull()) {
                    const QString path = Bundle::main().pathForResource(
                        name, QStringLiteral("png"), photobookId + u'.' + kPackageExtension);
                    if (!path.isEmpty())
                        entry->image = cryptography::imageWithContentsOfEncryptedFile(path);
                    if (entry->image.isNull()) {
                        LMLogWarn("Book Binding Image at path %@ not found",
                                  path.isEmpty() ? photobookId + u'.' + kPackageExtension + u'/' + name : path);
                        continue;
                    }
                }
                // The same format that correctlyMirroredImageFromImageData uses for its canvas, so
                // a flipped picture does not differ in format from an unflipped one.
                entry->image = entry->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
            // 3. Read the entry's numbers.
            for (const auto &[key, signedAllowed] : kBookBindingsNumberAttributes) {
                // An absent attribute is fine and stays absent; drawing has a default for it.
                if (!attributes.contains(key))
                    continue;
                bool ok = false;
                const double value = attributes.value(key).toString().trimmed().toDouble(&ok);
                // Negative numbers are refused where they make no sense: width "-5" is removed and
                // then reads as not given, while offset_x "-5" is kept. Removing the attribute
                // lets bookDrawingNumber return its fallback.
                if (!ok || !std::isfinite(value) || (!signedAllowed && value < 0)) {
                    LMLogWarn("binding image %@: attribute %@ = '%@' is not a usable number, using its default", name,
                              key, attributes.value(key).toString());
                    attributes.remove(key);
                }
            }
            // A null string is passed on for a missing attribute, because only null selects the
            // default silently. An unknown name is logged and then placed like the default, so the
            // picture is still shown.
            const QString locationText = attributes.value(kEntryLocation).toString();
            const std::optional<int> location =
                LM_locationNumberForXMLAttribute(attributes.contains(kEntryLocation) ? locationText : QString());
            if (!location)
                LMLogError("Could not interpret location attribute %@", locationText);
            entry->location = location.value_or(LocationLeftAndRight);
            const QString imageId = attributes.value(QStringLiteral("id")).toString();
            // The id has the form "cover.outside". Drawing relies on it: it tests the start for
            // the cover and searches the rest for "left" and "right".
            entry->imageId = groupId + u'.' + imageId;
            entry->view = attributes.value(kEntryView).toString();
            entry->mirror = attributes.value(kEntryMirror).toString();
            if (!entry->mirror.isEmpty() && entry->mirror != QLatin1String("v") && entry->mirror != QLatin1String("h")) {
                LMLogError("Could not interpret mirror value: %@", entry->mirror);
                entry->mirror.clear();
            }
            // The derived values are written back so that the attribute map agrees with the
            // fields. This has to precede the assignment below, which hands the map to the entry.
            attributes.insert(kEntryImageId, entry->imageId);
            attributes.insert(kEntryIsVirtual, entry->isVirtual);
            attributes.insert(kEntryLocation, entry->location);
            entry->attributes = attributes;
            // Filed under the id without its group. Entries that share an id, for example for
            // different views, gather in one list in document order.
            group[imageId].append(entry);
        }
        // 4. Keep the cover and inner groups.
        if (groupId == kLMPageKeyCover || groupId == kLMPageKeyInner)
            record.insert(groupId, group);
    }
    return record;
}

// Adds the photo books of one document to the table. A null document counts as one without photo
// books: it is logged, reported through error if that is given, and leaves the table as it was.
bool BookBindingImagesController::addNewPhotobookBindings(const XMLTreePtr &document, Error *error)
{
    // 1. Refuse a file without a photo book.
    const QList<XMLTreePtr> photobooks = document ? document->nodesForXPath(QStringLiteral("//photobook")) : QList<XMLTreePtr>();
    if (photobooks.isEmpty()) {
        const Error failure = LMError::error(LMErrorBindingImagesFileMalformed, kBookBindingsMalformed);
        LMLogError("error occured: %@", failure.localizedRecoverySuggestion());
        if (error)
            *error = failure;
        return false;
    }
    // 2. and 3. Read each photo book's images.
    QHash<QString, LMBindingImageRecord> added;
    // Within one document a repeated id takes the last photo book read. Against the table it is
    // the other way round: an id already known keeps its pictures, so the package read first wins.
    for (const XMLTreePtr &photobook : photobooks)
        added.insert(photobook->attributeNamed(QStringLiteral("id")), recordFromPhotobookElement(*photobook));
    // 4. Add what is new.
    for (auto it = added.begin(); it != added.end(); ++it)
        if (!m_availableBindingImages.contains(it.key()))
            m_availableBindingImages.insert(it.key(), it.value());
    return true;
}

// Searches all subfolders of root, or of the program's resources when root is empty. A package
// that fails does not stop the walk. The return value is true in any case, so failures have to be
// read from error, which holds the last one.
bool BookBindingImagesController::loadBookBindingImagesFromBookPackagesWithError(Error *error, const QString &root)
{
    const QString folder = root.isEmpty() ? Bundle::main().resourcePath() : root;
    QDirIterator walk(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString package = walk.next();
        if (QFileInfo(package).suffix() != kPackageExtension)
            continue;
        const QString path = package + u'/' + kBindingFileName;
        // A package folder without a binding file is passed over and is no error.
        if (!QFileInfo(path).isFile())
            continue;
        const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(path);
        Error failure;
        if (!addNewPhotobookBindings(XMLTree::treeWithData(data), &failure)) {
            LMLogError("binding images of %@ not loaded", path);
            if (error)
                *error = failure;
        }
    }
    return true;
}

// Loads the packages for the shared controller on the first call; later calls return at once. A
// failure is shown to the user in an alert, while the packages that could be read stay available.
void BookBindingImagesController::loadBookBindingImagesOnce()
{
    BookBindingImagesController *controller = sharedController();
    if (controller->m_packagesRead)
        return;
    // Set before loading, so a failed load is not repeated and a call arriving while the alert is
    // open does not start a second one.
    controller->m_packagesRead = true;
    Error error;
    controller->loadBookBindingImagesFromBookPackagesWithError(&error);
    if (!error.isNull())
        LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(),
                        LMLocalizedString(QStringLiteral("OK")));
}

// Replaces the whole table. It does not mark the packages as read, so a later
// loadBookBindingImagesOnce can still add photo books whose ids are not in the new table.
void BookBindingImagesController::setAvailableBindingImages(const QHash<QString, LMBindingImageRecord> &images)
{
    m_availableBindingImages = images;
}

// No value means that there is no book, ruleset, photo book, matching rule or image list. An empty
// list is something else: images exist for the keys, but none of them is meant for this view.
std::optional<LMBindingImageList> BookBindingImagesController::bindingImagesForElement(
    const BRDElement *element, const LMBindingImageView &view, const QString &ruleset) const
{
    // 1. Only a book has binding images.
    const BRBook *book = view.bindingBook();
    if (!book)
        return std::nullopt;
    // The book's folder name has to equal the photo book id under which the pictures were loaded.
    const QString folderName = book->photoBookFolderName();
    const BRDPageElementPtr cover = book->coverPageElement();
    const bool oldStyle = cover && cover->isOldStyleCover();
    // 2. The ruleset must be known.
    const auto rules = m_rulesets.constFind(ruleset);
    if (rules == m_rulesets.cend()) {
        LMLogError("ruleset '%@' is not initialized", ruleset);
        return std::nullopt;
    }
    const auto record = m_availableBindingImages.constFind(folderName);
    if (record == m_availableBindingImages.cend()) {
        LMLogWarn("No binding image info for product %@", folderName);
        return std::nullopt;
    }
    // 3. Find where the element lies in the book.
    const QString pageKey = element ? pagelookups::deepPageKey(*element) : kLMPageKeyAny;
    // Without an element, page key and position are "any". The class test is skipped below, and
    // just the rules open to every page and position can match; the book ruleset has none, so it
    // finds nothing.
    const int position = element ? pagelookups::deepPagePosition(*element) : kPositionAny;
    // 4. Collect the keys of the rules that match.
    QStringList keys;
    for (const QVariant &ruleValue : *rules) {
        const QVariantMap rule = ruleValue.toMap();
        QString elementClass = rule.value(kLMBookBindingRuleElementClassName).toString();
        int rulePosition = rule.value(kLMBookBindingRulePagePosition).toInt();
        // Stands for the page element on an old-style cover and for the print element otherwise.
        // The position written in the rule is ignored in this case, so a cover.outside rule for
        // double pages also matches a single side.
        if (elementClass == kLMBookBindingAutoOldStyle) {
            elementClass = oldStyle ? QStringLiteral("BRDPageElement") : QStringLiteral("BRDPrintElement");
            rulePosition = kPositionAny;
        }
        const QString rulePageKey = rule.value(kLMBookBindingRulePageKey).toString();
        if (element && !bookBindingsIsKindOf(*element, elementClass))
            continue;
        if (rulePageKey != kLMPageKeyAny && rulePageKey != pageKey)
            continue;
        if (rulePosition != kPositionAny && rulePosition != position)
            continue;
        // Matching does not stop at the first hit; a later rule adds its keys behind the earlier
        // ones.
        keys += rule.value(kLMBookBindingRuleKeys).toStringList();
    }
    if (keys.isEmpty()) {
        LMLogWarn("no binding keys found for %@ with ruleset %@ for %@(%@) position: %d",
                  element ? element->archiveClassName() : QStringLiteral("(null)"), ruleset, folderName, pageKey,
                  position);
        return std::nullopt;
    }
    // 5. Find the book's colour.
    const QString colour = bookBindingColourSuffix(*book);
    // 6. Take the images of the first key that has some.
    std::optional<LMBindingImageList> result;
    // The key is taken by value, so putting the page key in front changes this copy and the
    // warning below shows the keys as the rules write them.
    for (QString key : keys) {
        if (key.startsWith(u'.'))
            key.prepend(pageKey);
        // Splits at the first dot: "cover.outside_A1B2C3" is looked up in group "cover" under
        // "outside_A1B2C3". The result points into the table and holds as long as the table is not
        // changed.
        const auto findList = [&](const QString &fullKey) -> const LMBindingImageList * {
            const qsizetype dot = fullKey.indexOf(u'.');
            if (dot < 0)
                return nullptr;
            const auto group = record->constFind(fullKey.left(dot));
            if (group == record->cend())
                return nullptr;
            const auto list = group->constFind(fullKey.mid(dot + 1));
            return list == group->cend() ? nullptr : &*list;
        };
        // A list for the book's cover colour replaces the plain one; the two are not combined.
        // Without such a list the plain key is used.
        const LMBindingImageList *list = colour.isEmpty() ? nullptr : findList(key + u'_' + colour);
        if (!list)
            list = findList(key);
        if (!list)
            continue;
        // Lists of all keys that have one are joined, which a double page needs for its left and
        // right pictures.
        if (!result)
            result.emplace();
        // An entry without a view suits every view. As the result was created above, filtering out
        // all entries leaves it empty but present.
        for (const LMBindingImageEntryPtr &entry : *list)
            if (entry->view.isEmpty() || entry->view == view.viewType())
                result->append(entry);
    }
    // 7. Say when none was found.
    if (!result)
        LMLogWarn("no binding images found for %@ (pageKey: %@, position: %d) in %@", keys.join(u','), pageKey,
                  position, ruleset);
    return result;
}

// Runs the full lookup, with its warnings, so asking about a missing picture writes to the log. It
// is true as soon as a list exists, even if the view filter emptied it.
bool BookBindingImagesController::hasImageForRuleset(const BRDElement *element, const LMBindingImageView &view,
                                                     const QString &ruleset) const
{
    return bindingImagesForElement(element, view, ruleset).has_value();
}

bool BookBindingImagesController::hasBookBindingImageForElement(const BRDElement *element,
                                                                const LMBindingImageView &view) const
{
    return hasImageForRuleset(element, view, kLMBookBindingRulesetBook);
}

bool BookBindingImagesController::hasOverlayBookBindingImageForElement(const BRDElement *element,
                                                                       const LMBindingImageView &view) const
{
    return hasImageForRuleset(element, view, kLMBookBindingRulesetOverlayBook);
}

bool BookBindingImagesController::hasInsideCoverBindingImageForElement(const BRDElement *element,
                                                                       const LMBindingImageView &view) const
{
    return hasImageForRuleset(element, view, kLMBookBindingRulesetInsideCover);
}

bool BookBindingImagesController::hasOverlayCoverBindingImageForElement(const BRDElement *element,
                                                                        const LMBindingImageView &view) const
{
    return hasImageForRuleset(element, view, kLMBookBindingRulesetOverlayCover);
}

// Adds the fixed strip width once per stable entry, so a left and a right strip give twice
// kStableWidth. The result is in page units; placeBindingImage converts the same constant to
// pixels.
double BookBindingImagesController::widthOfStableBindingImagesForElement(const BRDElement *element,
                                                                         const LMBindingImageView &view) const
{
    const std::optional<LMBindingImageList> images = bindingImagesForElement(element, view, kLMBookBindingRulesetBook);
    double width = 0.0;
    if (images)
        for (const LMBindingImageEntryPtr &entry : *images)
            if (entry->location == LocationLeftStable || entry->location == LocationRightStable)
                width += kStableWidth;
    return width;
}

// Turns the location names of a preference into a mask. The bit is the index in kLocationNames,
// that is, the location number plus one: names at index 0 and 3 give 9. Unknown names are ignored,
// and an empty list gives 0, which switches the diagnostic off.
quint32 BookBindingImagesController::locationMaskFromCompanyKey(const QString &key)
{
    const QVariantList values = BRPreferences::preferences()->autoUpgradedArrayForCompanyKey(key);
    quint32 mask = 0;
    for (const QVariant &value : values) {
        const QString text = value.toString();
        // The text "1" stands for all locations and ends the reading, whatever else the list
        // holds.
        if (text == QLatin1String("1"))
            return 0xffffffffu;
        const qsizetype index = kLocationNames.indexOf(text);
        if (index >= 0)
            mask |= 1u << index;
    }
    return mask;
}
