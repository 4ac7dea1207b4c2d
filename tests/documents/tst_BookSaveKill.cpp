// A save cut off at any moment leaves the old or the new book, with all its
// pictures, and a package its Quick Look preview (the new one or the one
// before). A child process saves a changed book over the old one and is
// killed at each step of the save, and at random moments, or ends at once
// after the save; the book then opens.
#include "DocumentsTestSupport.h"

#include "documents/BookQuickLook.h"
#include "platform/BackgroundWork.h"

#include <QProcess>
#include <QThread>
#include <QRandomGenerator>

#include <csignal>

using namespace documentstest;

namespace {

const QString kChildSwitch = QStringLiteral("--save-child");
const QString kOldTitle = QStringLiteral("Old title");
const QString kNewTitle = QStringLiteral("New title");
constexpr int kPictures = 50;
// The child's step that ends it normally, at once after the save.
const QString kEndAfterSave = QStringLiteral("end after the save");
const QStringList kSteps{QStringLiteral("folders made"),          QStringLiteral("cover preview written"),
                         QStringLiteral("pictures written"),      QStringLiteral("book file written"),
                         QStringLiteral("old pictures kept aside"), QStringLiteral("new pictures in place"),
                         QStringLiteral("switched"),              QStringLiteral("done"),
                         QStringLiteral("quick look written")};

// A whole PDF: its header, and its end after everything else.
bool isWholePdf(const QString &path)
{
    const QByteArray pdf = testsupport::readFile(path);
    return pdf.startsWith("%PDF") && pdf.trimmed().endsWith("%%EOF");
}

// The new book: another title and another first picture.
QString newFirstPicture(const QString &root)
{
    return root + QStringLiteral("/new-first.jpg");
}

// Child: opens the book, changes it and saves it, killing itself at killStep.
int runChild(const QStringList &arguments)
{
    const QString path = arguments.value(2);
    const bool asPackage = arguments.value(3) == QLatin1String("1");
    const QString killStep = arguments.value(4);
    DemoEdition edition;
    Error error;
    const BRBookPtr book = BRBook::bookWithPath(path, &error);
    if (!book)
        return 3;
    labelsOf(*book).first()->setContents(kNewTitle);
    book->photoBookElement()->allPhotoElements().first()->setImagePath(
        writePicture(newFirstPicture(QFileInfo(path).absolutePath()), Qt::magenta), true);
    BRBookManager::setSaveStepHookForTests([killStep](const QString &step) {
        if (step == killStep)
            std::raise(SIGKILL);
    });
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    const bool saved = book->saveAtPath(path, asPackage, &error);
    if (killStep == kEndAfterSave) {
        // As the program ends: its workers are stopped, a preview being written with them.
        while (!backgroundwork::stopAll(std::chrono::milliseconds(50)))
            QCoreApplication::processEvents();
        return saved ? 0 : 4;
    }
    // The package's preview is written after the save, in the background.
    bookquicklook::waitUntilWritten();
    return saved ? 0 : 4;
}

} // namespace

class tst_BookSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_edition = std::make_unique<DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_dir.reset();
        m_edition.reset();
    }

    void killedAtEveryStep_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::addColumn<QString>("step");
        for (const bool asPackage : {false, true})
            for (const QString &step : kSteps)
                QTest::addRow("%s, %s", asPackage ? "package" : "plain", qPrintable(step)) << asPackage << step;
    }
    void killedAtEveryStep()
    {
        QFETCH(bool, asPackage);
        QFETCH(QString, step);
        const QString path = saveOldBook(asPackage);
        QProcess child;
        startChild(child, path, asPackage, step);
        QVERIFY(child.waitForFinished(120000));
        const bool killed = child.exitStatus() == QProcess::CrashExit;
        // The package form has no steps of the plain form's switch.
        const bool stepOfThisForm = !(asPackage && step.contains(QLatin1String("pictures kept")))
            && !(asPackage && step.contains(QLatin1String("pictures in place")))
            && !(!asPackage && step.contains(QLatin1String("quick look")));
        QCOMPARE(killed, stepOfThisForm);
        const QString title = checkBookOpens(path);
        if (step == QLatin1String("switched") || step == QLatin1String("done") || step.contains(QLatin1String("quick look")))
            QCOMPARE(title, kNewTitle);
        else if (stepOfThisForm)
            QCOMPARE(title, kOldTitle);
        if (asPackage)
            QVERIFY2(isWholePdf(path + QStringLiteral("/QuickLook/Preview.pdf")), "the package lost its preview");
        // The next save finds nothing left over and succeeds.
        const BRBookPtr again = BRBook::bookWithPath(path, nullptr);
        again->setIsModified(true);
        QVERIFY(again->saveAtPath(path, asPackage, nullptr));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                 asPackage ? 3 : 4); // the book, its pictures (plain), the sources, the new picture
    }

    void killedAtRandomMoments_data()
    {
        QTest::addColumn<bool>("asPackage");
        for (int run = 0; run < 6; ++run) {
            QTest::addRow("plain %d", run) << false;
            QTest::addRow("package %d", run) << true;
        }
    }
    void killedAtRandomMoments()
    {
        QFETCH(bool, asPackage);
        const QString path = saveOldBook(asPackage);
        QProcess child;
        startChild(child, path, asPackage, QString());
        QVERIFY(child.waitForReadyRead(120000));
        QThread::usleep(QRandomGenerator::global()->bounded(40000));
        child.kill();
        QVERIFY(child.waitForFinished(120000));
        const QString title = checkBookOpens(path);
        QVERIFY(title == kOldTitle || title == kNewTitle);
        if (asPackage)
            QVERIFY2(isWholePdf(path + QStringLiteral("/QuickLook/Preview.pdf")), "the package lost its preview");
    }

    // The program ends at once after a save, its preview still being
    // written: the package keeps the one before, outdated, until the book
    // is opened again.
    void endedRightAfterTheSave()
    {
        const QString path = saveOldBook(true);
        QProcess child;
        startChild(child, path, true, kEndAfterSave);
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(checkBookOpens(path), kNewTitle);
        QVERIFY2(isWholePdf(path + QStringLiteral("/QuickLook/Preview.pdf")), "the package lost its preview");
    }

private:
    // The old book: 50 pictures and the old title, saved in the form at hand.
    QString saveOldBook(bool asPackage)
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/sources"), kPictures);
        labelsOf(*book).first()->setContents(kOldTitle);
        const QString path = m_dir->path() + QStringLiteral("/Book.pbf");
        Error error;
        if (!book->saveAtPath(path, asPackage, &error))
            qFatal("the old book was not saved: %s", qPrintable(error.localizedRecoverySuggestion()));
        bookquicklook::waitUntilWritten();
        BRImagePool::pool()->removeAllImagesForTests();
        return path;
    }

    void startChild(QProcess &child, const QString &path, bool asPackage, const QString &step)
    {
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({kChildSwitch, path, asPackage ? QStringLiteral("1") : QStringLiteral("0"), step});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
    }

    // Opens the book as the user would: it opens, with every picture, and its
    // first picture belongs to its title. Answers the title.
    QString checkBookOpens(const QString &path)
    {
        BRImagePool::pool()->removeAllImagesForTests();
        Error error;
        const BRBookPtr book = BRBook::bookWithPath(path, &error);
        if (!book) {
            qWarning("the book did not open: %s", qPrintable(error.localizedRecoverySuggestion()));
            return {};
        }
        const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
        int pictures = 0;
        const QString pictureFolder = QFileInfo(path).isDir() ? path + QStringLiteral("/Book-Data/")
                                                             : m_dir->path() + QStringLiteral("/Book-Data/");
        for (const BRDPhotoElementPtr &photo : photos) {
            const QString picture = photo->imagePath();
            if (picture.isEmpty())
                continue;
            // Every picture is the book's own copy, and readable.
            if (picture.startsWith(pictureFolder) && !QImage(picture).isNull())
                ++pictures;
            else
                qWarning("picture missing or outside the book: %s", qPrintable(picture));
        }
        const QString title = labelsOf(*book).first()->contents();
        const QRgb first = QImage(photos.first()->imagePath()).pixel(10, 10);
        const bool magenta = qRed(first) > 200 && qGreen(first) < 60 && qBlue(first) > 200;
        if (pictures != kPictures || magenta != (title == kNewTitle))
            return QStringLiteral("<inconsistent: %1 pictures, %2>").arg(pictures).arg(title);
        return title;
    }

    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == kChildSwitch)
        return runChild(arguments);
    tst_BookSaveKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_BookSaveKill.moc"
