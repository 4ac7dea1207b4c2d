/*
 * Draws pictures of a demo book's binding and compares them, pixel by pixel, with stored images.
 * Before each data row, init() loads the binding images into the shared controller. The row then
 * picks a page and a cover colour, and a small view that forwards the binding hooks is grabbed
 * into an image. The inside cover goes another way: the controller paints it straight onto that
 * image. The result is saved to disk and then either becomes the new reference or is measured
 * against the old one.
 */
#include "BookBindingTestSupport.h"

#include "designview/BRDView.h"
#include "layouts/LMBookBindingHooks.h"

using namespace bindingtest;

// Reference pictures of the demo book's binding images as a spread editor
// would show them, under tests/fixtures/layouts/ (LUMARO_WRITE_REFERENCES=1
// writes them anew); each drawing also lands under build/tests/screenshots/
// to be looked at. Binding pictures carry no words: one set serves every language.
namespace {

// Largest difference in one channel that still counts as equal: red 200 against 224 passes, 200
// against 225 marks the pixel as differing.
const int kBindingChannelTolerance = 24;
// Share of differing pixels a picture may have. At 900 by 640, or 576000 pixels, up to 5760 may
// differ.
const double kBindingDifferingShare = 0.01;

// A design view of the kind the spread editor is: it shows a book, answers
// "BookEditor" and forwards the renderer's binding hooks.
class BindingEditorView : public BRDView, public LMBindingImageView
{
public:
    // Keeps only a reference, so the book must outlive the view; demoBook() declares the book
    // first for that reason.
    explicit BindingEditorView(const BRBook &book) : m_book(book)
    {
        renderer()->setDocumentElementsSize(book.documentElementsSize());
    }
    const BRBook *bindingBook() const override { return &m_book; }
    QString viewType() const override { return QStringLiteral("BookEditor"); }
    QString bindingViewClassName() const override { return QStringLiteral("BRDBookView"); }
    const BRRenderer *bindingRenderer() const override { return renderer(); }

    // This and the four overrides below hand their arguments to m_hooks unchanged, so the pictures
    // show what the hooks do and nothing of the test's own.
    bool hasBindingImageForElement(const BRDElement &element) const override
    {
        return m_hooks.hasBindingImageForElement(element);
    }
    bool drawBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                    const QRectF &drawingRect, QPainter::CompositionMode operation,
                                    qreal fraction) override
    {
        return m_hooks.drawBindingImageForElement(painter, element, rect, drawingRect, operation, fraction);
    }
    bool hasOverlayBindingImageForElement(const BRDElement &element) const override
    {
        return m_hooks.hasOverlayBindingImageForElement(element);
    }
    bool drawOverlayBindingImageForElement(QPainter &painter, const BRDElement &element, const QRectF &rect,
                                           const QRectF &drawingRect, QPainter::CompositionMode operation,
                                           qreal fraction) override
    {
        return m_hooks.drawOverlayBindingImageForElement(painter, element, rect, drawingRect, operation, fraction);
    }
    double widthOfStableBindingImagesForElement(const BRDElement &element) const override
    {
        return m_hooks.widthOfStableBindingImagesForElement(element);
    }

private:
    const BRBook &m_book;
    // Built from the view itself while that is still under construction. It stands after m_book so
    // that the book reference is already bound by then.
    LMBookBindingHooks m_hooks{*this};
};

// Counts a pixel once, however many of its channels are off, and returns the count as a share from
// 0 to 1. Images of different size count as wholly different. The images must not be empty, as the
// share is divided by the pixel count.
double bindingDifferingShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1.0;
    // A grabbed image and a loaded PNG may be stored in different formats, so both are brought to
    // one with plain, unmultiplied alpha before their channels are compared.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb l = left.pixel(x, y);
            const QRgb r = right.pixel(x, y);
            if (qAbs(qRed(l) - qRed(r)) > kBindingChannelTolerance || qAbs(qGreen(l) - qGreen(r)) > kBindingChannelTolerance
                || qAbs(qBlue(l) - qBlue(r)) > kBindingChannelTolerance
                || qAbs(qAlpha(l) - qAlpha(r)) > kBindingChannelTolerance)
                ++differing;
        }
    return double(differing) / double(left.width() * left.height());
}

} // namespace

class tst_BookBindingScreenshots : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row. The demo edition is set up and the controller reset before the
    // load; if the load fails, Qt Test skips the row's drawing.
    void init()
    {
        m_edition = std::make_unique<documentstest::DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
        BookBindingImagesController::resetForTests();
        Error error;
        QVERIFY(BookBindingImagesController::sharedController()->loadBookBindingImagesFromBookPackagesWithError(&error));
        QDir().mkpath(QStringLiteral("screenshots"));
    }
    // Undoes init() in reverse order: the controller is reset while the directory and the edition
    // still exist.
    void cleanup()
    {
        BookBindingImagesController::resetForTests();
        m_dir.reset();
        m_edition.reset();
    }

    // The row name is also the file name of the drawing and of its reference, so renaming a row
    // means renaming its picture. "page" is an index into the book's pages.
    void demoBook_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("insideCover");
        QTest::newRow("binding-spread") << 2 << "$ff0000" << false;
        QTest::newRow("binding-cover-red") << 0 << "$ff0000" << false;
        QTest::newRow("binding-cover-blue") << 0 << "$0000ff" << false;
        QTest::newRow("binding-inside-cover") << 0 << "$ff0000" << true;
    }
    void demoBook()
    {
        QFETCH(int, page);
        QFETCH(QString, colour);
        QFETCH(bool, insideCover);
        const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
        // The colour must match an entry's string exactly. If none matches, the book keeps the
        // colour it had and only the picture comparison can tell.
        for (const QVariant &entry : book->availableCoverBackgroundColors())
            if (entry.toMap().value(BRBook::CoverBackgroundColorHexColorAttributeName) == colour)
                book->setSelectedCoverBackgroundColor(entry.toMap());
        BindingEditorView view(*book);
        view.resize(900, 640);
        // Without the cut-area tint, which lies over the spine and the edges.
        view.renderer()->setDrawsCutAreas(false);
        view.setBackgroundColor(Qt::white);
        view.setRootElement(book->pages()[page]);
        // The view need not be shown: grab() renders it at the size set above, which fixes the
        // size of the picture.
        QImage image = view.grab().toImage();
        if (insideCover) {
            // The inside of the board as the spread editor lays it out around the inner pages.
            const BRDPageElementPtr cover = book->coverPageElement();
            // The rectangle is asked for in terms of the view, so the view's size and root element
            // must be set by now. The grab itself is wiped with white; only its size and format
            // live on.
            const QRectF rect = view.renderer()->drawingRectForElement(*cover, cover.get(), view);
            image.fill(Qt::white);
            QPainter painter(&image);
            QVERIFY(BookBindingImagesController::sharedController()->drawInsideCoverBindingImageForElement(
                painter, cover.get(), view, rect, QRectF(), QPainter::CompositionMode_SourceOver, 1.0));
        }
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Saved ahead of the comparison, so a failing row leaves its drawing behind to be looked
        // at.
        image.save(QStringLiteral("screenshots/%1.png").arg(name));
        const QString reference = testsupport::fixturePath(QStringLiteral("layouts/%1.png").arg(name));
        // Only the value 1 switches to writing. The row then ends without comparing, since it
        // would meet its own picture.
        if (qEnvironmentVariableIntValue("LUMARO_WRITE_REFERENCES") == 1) {
            QDir().mkpath(QFileInfo(reference).absolutePath());
            QVERIFY(image.save(reference));
            return;
        }
        const QImage expected(reference);
        QVERIFY2(!expected.isNull(), qPrintable(reference));
        const double share = bindingDifferingShare(image, expected);
        // The message gives the share in percent with two decimals: 0.0123 reads as 1.23.
        QVERIFY2(share <= kBindingDifferingShare,
                 qPrintable(QStringLiteral("%1 % of the pixels differ; drawn: screenshots/%2.png")
                                .arg(share * 100.0, 0, 'f', 2)
                                .arg(name)));
    }

private:
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_BookBindingScreenshots)
#include "tst_BookBindingScreenshots.moc"
