#pragma once

#include "designer/BRDElement.h"
#include "designer/BRBook.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

class BRBook;
class BRImage;
Q_DECLARE_METATYPE(std::shared_ptr<BRImage>)
class LMBookEditorHost;
class QProgressDialog;
class QWidget;

// A group of pictures handed to the distribution.
struct Staple
{
    QList<std::shared_ptr<BRImage>> images;
};

// The pictures an auto fill lays out: the browser's selection, else all it shows.
class LMAutoFillPictureSource
{
public:
    virtual ~LMAutoFillPictureSource() = default;
    virtual QList<std::shared_ptr<BRImage>> picturesForAutoFill() const = 0;

    // The application registers the browser's source at start-up (not owned).
    static LMAutoFillPictureSource *shared();
    static void setShared(LMAutoFillPictureSource *source);
};

// Lays a whole set of pictures into an open photo book from the selected
// printed side on: with automatic layout in groups of a chosen size, each
// group on the layout the chooser finds best for it, else into the frames
// of the pages as they are; the book moves to a variant with more pages
// when the pictures need them. Runs on the main thread; between groups the
// progress dialog repaints and takes Cancel. Main thread.
class LMAutoFillController : public QObject
{
    Q_OBJECT
public:
    // Content keys the sheets are bound to.
    static inline const QString BookDisplayKey = QStringLiteral("bookDisplay");
    static inline const QString FirstElementToFillKey = QStringLiteral("firstElementToFill");
    static inline const QString ImagesKey = QStringLiteral("images");
    static inline const QString SelectedStyleKey = QStringLiteral("selectedPhotobookAutoFillStyle");
    static inline const QString ReplaceOptionKey = QStringLiteral("replaceExistingPhotosOption");
    static inline const QString CurrentActionTitleKey = QStringLiteral("currentActionTitle");
    // Distribution options.
    static inline const QString AlgorithmAttributeName = QStringLiteral("LMAutoFillAlgorithmAttributeName");
    static inline const QString RandomAlgorithm = QStringLiteral("LMAutoFillRandomAlgorithm");
    static inline const QString MaxImageCountArrayAttributeName =
        QStringLiteral("LMAutoFillMaxImageCountArrayAttributeName");
    static inline const QString MinImageCountArrayAttributeName =
        QStringLiteral("LMAutoFillMinImageCountArrayAttributeName");
    static inline const QString FirstPageImageCountAttributeName =
        QStringLiteral("LMAutoFillFirstPageImageCountAttributeName");
    static constexpr int NoGroupingArrangeType = 3;
    static constexpr int PicturesWithoutProgress = 20;
    static constexpr int PreviewStallMs = 5000;

    using Groups = QList<QList<std::shared_ptr<BRImage>>>;
    // 0 to 2^31 - 1, as the C library's rand.
    using RandomSource = std::function<int()>;
    // Shows a sheet of the controller's own and answers whether OK was chosen.
    using SheetRunner = std::function<bool(LMAutoFillController &, bool quillet)>;

    explicit LMAutoFillController(QObject *parent = nullptr);
    ~LMAutoFillController() override;

    QVariantMap &content() { return m_content; }
    bool replaceExistingPhotos() const { return m_replaceExistingPhotos; }
    void setReplaceExistingPhotos(bool replace) { m_replaceExistingPhotos = replace; }
    int arrangeType() const { return m_arrangeType; }
    void setArrangeType(int type) { m_arrangeType = type; }
    void setRandomSource(RandomSource source) { m_random = std::move(source); }
    void setSheetRunner(SheetRunner runner) { m_sheetRunner = std::move(runner); }

    // Opens the option sheet; false (logged) without a side to start on.
    bool autoFillPhotoBookWithBookDisplay(LMBookEditorHost &host);
    // The sheet's OK: the fill itself.
    void performPhotobookAutoFill();
    void cancelAutoFillPanel();

    // The next printed side to fill; null when there is none.
    void nextPrintDefForAutoFill(BRDElementPtr &printDefinition);
    // From the page to the last: a fixed page's frame count, else null.
    static QVariantList minimumImageCountOnPagesOfBook(const BRBook &book, const BRDElementPtr &page);
    static QVariantList maximumImageCountOnPagesOfBook(const BRBook &book, const BRDElementPtr &page);

    // The fill's steps, open to tests.
    void LM_photobookAutoFillQuilletEnabled(const QList<Staple> &staples);
    void LM_photobookAutoFillQuilletDisabled(const QList<Staple> &staples);
    Groups LM_imagesForPagesFromStaples(const QList<Staple> &staples, int minCount, int maxCount,
                                        const QVariantMap &userInfo);
    Groups LM_randomImagesForPagesFromStaples(const QList<Staple> &staples, int minCount, int maxCount,
                                              const QVariantMap &userInfo);
    static int LM_maxImagesCountFromUserInfo(const QVariantMap &userInfo, int pageIndex);
    static int LM_minImagesCountFromUserInfo(const QVariantMap &userInfo, int pageIndex);
    BRDPageElementPtr LM_nextPageToFillForCurrentPrintDef(BRDElementPtr &printDefinition);
    static QList<BRDPhotoElementPtr> LM_photoDefsOnRightPageOfCover(const BRDElementPtr &cover);
    int LM_fillPhotoElements(const QList<BRDPhotoElementPtr> &photos, const QList<std::shared_ptr<BRImage>> &images);
    // False when the book refuses the layout: the side then stays as it was.
    bool LM_fillElement(BRDElementPtr &printDefinition, const BRDElementPtr &layout, const QVariantList &fillSlots);

    // What the last fill left out, for its closing alert and for tests.
    QStringList unreadablePictures() const { return m_unreadable; }
    int unplacedPictureCount() const { return m_unplaced; }
    bool progressShown() const { return m_progressShown; }
    bool waitedForPreviews() const { return m_waitedForPreviews; }
    QProgressDialog *progressDialog() const { return m_progress; }

signals:
    // Between groups, after the progress dialog was updated.
    void groupFilled(int index);

private:
    static QVariantList imageCountsOnPages(const BRBook &book, const BRDElementPtr &page);
    int drawGroupSize(int index, int minCount, int maxCount, const QVariantMap &userInfo);
    // Lets the progress dialog repaint and take Cancel; true when cancelled.
    bool progressStep(int value);
    void waitForPreviews();
    void reportLeftOut();
    void reportNoPictures();
    QWidget *sheetParent() const;

    QVariantMap m_content;
    LMBookEditorHost *m_host = nullptr;
    bool m_replaceExistingPhotos = true;
    int m_arrangeType = NoGroupingArrangeType;
    RandomSource m_random;
    SheetRunner m_sheetRunner;
    QPointer<QProgressDialog> m_progress;
    bool m_progressShown = false;
    bool m_waitedForPreviews = false;
    bool m_cancelled = false;
    QStringList m_unreadable;
    int m_unplaced = 0;
};
