#pragma once

#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintProduct.h"

#include <QImage>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QThreadPool;
class XMLTree;

// Cut types, the integer stored per picture.
enum LMCutType {
    LMCutTypeCutPaper = 0,    // "pfoCutPaper"
    LMCutTypeClassic23 = 1,   // "pfoClassic23"
    LMCutTypeVariable = 2,    // "pfoVariable"
    LMCutTypeFitIn = 3,       // "pfoFitIn"
    LMCutTypeCutOverlap = 4,  // "pfoCutOverlap"
};

// Keys of a cut option.
inline const QString LMCutOptionKey = QStringLiteral("option");
inline const QString LMCutOptionImageKey = QStringLiteral("image");
inline const QString LMCutOptionTitleKey = QStringLiteral("title");
inline const QString LMCutOptionDescriptionKey = QStringLiteral("description");
inline const QString LMCutOptionDefaultKey = QStringLiteral("default");

// YES when the lower-cased text is "yes" or "true".
bool boolFromString(const QString &text);

// The shared cutter: the cut options each print format offers, the print
// objects of a cut type, the size estimate of an order picture, and the cut
// JPEG the lab receives. Serves the prints screen on the main thread and the
// order thread at once: the option cache and the options file are guarded,
// and the order thread works on its own copies of print infos.
class LMPrintsCutter
{
public:
    static LMPrintsCutter *sharedCutter();
    // Forgets options read and cached (tests switch editions).
    static void resetForTests();
    LMPrintsCutter();
    ~LMPrintsCutter();

    // The format's pixel width × height × 0.3324468 in single precision, truncated.
    unsigned estimatedSizeWhenApplyingCut(int cutType, const QString &path, const LMPrintProductPtr &product) const;
    // {"image": JPEG data, "imageSize": QSizeF}: the print's visible part, or
    // without a print the whole picture with the metadata of originalPath.
    // Empty when nothing could be made.
    QVariantMap applyCutToImage(const QImage &image, const LMPrintPtr &print, const QString &originalPath = {});
    // The full picture, turned as its previews show it; a JPEG may be decoded
    // at a DCT scale that still covers landscapeCover. Keeps no copy.
    QImage bigImageAtPath(const QString &path, const QSize &landscapeCover = QSize()) const;
    // The cut picture for the order. Any thread.
    QVariantMap jpegApplyingCut(int cutType, const QString &path, const LMPrintProductPtr &product);
    // The same for an entry's own print settings; printInfo itself is left unchanged.
    QVariantMap jpegApplyingCutToImageAt(const QString &path, const LMPrintInfoPtr &printInfo);

    // The start-up hook: with the folder "LumaroCutTests" in the home folder,
    // writes every cut option of the first format of "Prints" and "Poster"
    // next to each "test<n>.jpg". Main thread; the cutting runs on a worker.
    void testAllCuts();
    // Waits for the hook's worker (tests and quitting).
    void waitForTestCuts();
    void testAllCutsForProduct(const LMPrintProductPtr &product, const QString &imagePath, const QString &name,
                               const QString &suffix);
    void testAllCutsWithName(const QList<LMPrintProductPtr> &products, const QString &folder);

    QVariantList availableOptionsForProduct(const LMPrintProductPtr &product);
    // The option of that cut type, else the default option; empty when the format has none.
    QVariantMap optionForProduct(const LMPrintProductPtr &product, int cutType);
    std::optional<QVariantMap> defaultOptionForProduct(const LMPrintProductPtr &product);

    // The options file reader ("cutOptions", scrambled or plain).
    static std::optional<QVariantList> loadOptionsFromFile(const QString &path);
    static QVariantList createOptionsFromXML(const XMLTree &options);

    // Print objects.
    static int printOperationForCutType(int cutType);
    // None when the format offers no cut option.
    LMPrintInfoPtr printInfoForProduct(const LMPrintProductPtr &product, int cutType);
    static LMPrintPtr printWithImage(const QImage &image, const LMPrintInfoPtr &printInfo, int cutType);
    static LMPrintPtr printWithImage(const QImage &image, const LMPrintInfoPtr &printInfo);
    LMPrintPtr printWithImage(const QImage &image, const LMPrintProductPtr &product, int cutType);

private:
    QVariantList getOptionsForProduct(const LMPrintProductPtr &product);
    static QVariantList optionsFromCatalogue(const LMPrintProductPtr &product);
    QVariantList fileOptions();
    static QSize coverForPrint(const LMPrintPtr &print);
    QVariantMap cutWithPrint(const QString &path, const LMPrintInfoPtr &printInfo, int cutType);

    std::mutex m_mutex; // guards the two below
    std::optional<QVariantList> m_options;
    QHash<QString, QVariantList> m_productOptions;
    std::unique_ptr<QThreadPool> m_testPool;
};
