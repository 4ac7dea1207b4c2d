// Kill during save: a photo book of 100 pages and 200 pictures, killed at 20
// seeded points of its measured save (see KillDuringSaveSupport.h).
#include "KillDuringSaveSupport.h"

// Saves generation 0 of a book in this process, then hands its paths and a state reader to the
// kill loop, which runs the same program again as the saving child through main().
class tst_KillDuringSaveBook : public QObject
{
    Q_OBJECT

private slots:
    void bookKilledDuringSave();

private:
    QTemporaryDir m_dir;
};

void tst_KillDuringSaveBook::bookKilledDuringSave()
{
    const QString folder = m_dir.path() + QStringLiteral("/books");
    const QString sources = folder + QStringLiteral("/sources");
    const QString path = folder + QStringLiteral("/Book.pbf");
    documentstest::DemoEdition edition;
    {
        // Generation 0: 200 pictures on 100 pages, saved once by this process.
        const BRBookPtr book = documentstest::demoBook(sources, killsave::kBookPictures);
        QVERIFY(book);
        // The size is read afresh each round: a book of 10 pages passes position 9, the next round
        // 10. The loop ends only because each insertion adds a page.
        while (book->pages().size() < killsave::kBookPages)
            book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                             int(book->pages().size()) - 1);
        QCOMPARE(book->photoBookElement()->allPhotoElements().size() >= killsave::kBookPictures, true);
        documentstest::labelsOf(*book).first()->setContents(killsave::kGeneration.arg(0));
        Error error;
        QVERIFY2(book->saveAtPath(path, false, &error), qPrintable(error.localizedRecoverySuggestion()));
        BRImagePool::pool()->removeAllImagesForTests();
    }
    // Holds path by reference, so it may be called only while this method runs.
    const killsave::ReadState readState = [&](QString *problem) { return killsave::bookState(path, problem); };
    killsave::killRepeatedly(m_dir.path(), QStringLiteral("book"), {path, sources}, folder,
                             {QStringLiteral("Book.pbf"), QStringLiteral("Book-Data"), QStringLiteral("sources")},
                             readState, 0xb00c);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Tests whether a value is present, not its worth: a child's exit code 0 also returns here,
    // before it could run the tests and start children itself.
    if (const std::optional<int> child = killsave::runChildIfAsked(app.arguments()))
        return *child;
    tst_KillDuringSaveBook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KillDuringSaveBook.moc"
