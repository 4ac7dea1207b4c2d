#pragma once

// Kill during save, shared by the book and the cart test: a child process
// (the test binary itself, turned by an environment variable) opens the
// document, says in what state it found it, and saves the next generation
// over it; the parent kills it with SIGKILL at seeded random points of a
// measured save. After every kill the document reads as the old generation
// or the new one, never torn; what the kill left behind never blocks the
// next child's save, and stray files stay bounded and are gone after the
// next whole save.
#include "ReliabilitySupport.h"
#include "SaveFaultSupport.h"

#include "documents/DocumentsTestSupport.h"
#include "model/cart/CartTestSupport.h"

#include "helpers/LMLog.h"
#include "model/cart/LMCartPackage.h"
#include "order/ShoppingCartDisplay.h"
#include "protocols/dodi/DODIProtocol.h"

#include <QImageReader>
#include <QProcess>
#include <QtTest>

#include <random>

#include <signal.h>

namespace killsave {


// The variable that turns the test binary into the saving child: "book" or "cart".
inline constexpr char kChildVariable[] = "LUMARO_KILL_DURING_SAVE_CHILD";
// A cart child kills itself when its save reaches the step this names.
inline constexpr char kKillAtStepVariable[] = "LUMARO_KILL_AT_SAVE_STEP";
constexpr int kKills = 20;
constexpr int kBookPages = 100;
constexpr int kBookPictures = 200;
constexpr int kCartPrints = 500;
constexpr int kPictureWidth = 64;
inline const QString kGeneration = QStringLiteral("Generation %1");
inline const QString kSaving = QStringLiteral("saving");
inline const QString kSaved = QStringLiteral("saved ");

inline int generationOfTitle(const QString &title)
{
    bool ok = false;
    const int generation = title.section(u' ', 1).toInt(&ok);
    return title.startsWith(QLatin1String("Generation ")) && ok ? generation : -1;
}

inline const QString kState = QStringLiteral("state ");

// The book at path as the user opens it: every picture the book's own and
// readable, the first as wide as the title's generation says. Answers the
// generation; problem says what is torn.
inline int bookState(const QString &path, QString *problem)
{
    problem->clear();
    BRImagePool::pool()->removeAllImagesForTests();
    Error error;
    const BRBookPtr book = BRBook::bookWithPath(path, &error);
    if (!book) {
        *problem = QStringLiteral("the book does not open: ") + error.localizedRecoverySuggestion();
        return -1;
    }
    const QString pictures = QFileInfo(path).absolutePath() + QStringLiteral("/Book-Data/");
    const int generation = generationOfTitle(documentstest::labelsOf(*book).first()->contents());
    const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
    int readable = 0;
    for (const BRDPhotoElementPtr &photo : photos) {
        const QString picture = photo->imagePath();
        if (picture.isEmpty())
            continue;
        if (picture.startsWith(pictures) && QImageReader(picture).canRead())
            ++readable;
        else
            *problem += QStringLiteral("picture missing or outside the book: %1\n").arg(picture);
    }
    const int firstWidth = QImageReader(photos.first()->imagePath()).size().width();
    if (readable != kBookPictures)
        *problem += QStringLiteral("%1 readable pictures\n").arg(readable);
    if (generation < 0 || firstWidth != kPictureWidth + generation)
        *problem += QStringLiteral("generation %1 with a first picture %2 wide\n").arg(generation).arg(firstWidth);
    return generation;
}

// The cart package at path as the user opens it: without an error, every
// print there, its picture the package's own and the right one (as wide as
// 100 plus its number); the first print's count is the generation plus one,
// every other print's 1; and its preview page a PDF.
inline int cartState(carttest::CartEdition &edition, const QString &path, QString *problem)
{
    problem->clear();
    edition.cart->resetCart();
    BRImagePool::pool()->removeAllImagesForTests();
    Error error;
    if (!cartpackage::loadCartAtPath(*edition.cart, path, &error)) {
        *problem = QStringLiteral("the cart does not open: ") + error.localizedRecoverySuggestion();
        return -1;
    }
    const LMPrintEntryList entries = edition.printsOf(edition.catalogue.print9x13)->images();
    if (entries.size() != kCartPrints) {
        *problem = QStringLiteral("%1 prints").arg(entries.size());
        return -1;
    }
    if (!testsupport::readFile(path + QStringLiteral("/QuickLook/Preview.pdf")).startsWith("%PDF"))
        *problem += QStringLiteral("no preview page\n");
    const QString storage = path + u'/' + cartpackage::StorageFolderName + u'/';
    for (int n = 0; n < entries.size(); ++n) {
        const LMPrintEntry &entry = entries.at(n);
        if ((n > 0 && entry.count != 1) || !entry.path.startsWith(storage)
            || QImageReader(entry.path).size().width() != 100 + n)
            *problem += QStringLiteral("print %1: %2 × %3\n").arg(n).arg(entry.path).arg(entry.count);
    }
    return entries.first().count - 1;
}

inline void reportState(int generation, const QString &problem)
{
    savefaults::say(kState + QString::number(generation) + u' ' + QString(problem).replace(u'\n', u'|'));
}

// Book child: opens the book at path and says in what state it found it,
// makes it the next generation (its title, and a first picture as wide as
// the generation says) and saves it.
inline int runBookChild(const QString &path, const QString &sources)
{
    documentstest::DemoEdition edition;
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    DODIProtocol protocol;
    savefaults::plantPaymentData(protocol);
    QString problem;
    const int generation = bookState(path, &problem);
    reportState(generation, problem);
    Error error;
    const BRBookPtr book = BRBook::bookWithPath(path, &error);
    if (!book || generation < 0)
        return 3;
    const int next = generation + 1;
    documentstest::labelsOf(*book).first()->setContents(kGeneration.arg(next));
    book->photoBookElement()->allPhotoElements().first()->setImagePath(
        documentstest::writePicture(sources + QStringLiteral("/generation%1.jpg").arg(next), Qt::magenta,
                                    QSize(kPictureWidth + next, 48)),
        true);
    savefaults::say(kSaving);
    QElapsedTimer timer;
    timer.start();
    const bool saved = book->saveAtPath(path, false, &error);
    savefaults::say(kSaved + QString::number(timer.elapsed()));
    return saved ? 0 : 4;
}

// Saves the cart as the cart screen does: with its preview page.
inline bool saveCartAsTheScreenDoes(carttest::CartEdition &edition, const QString &path)
{
    ShoppingCartDisplay display;
    return display.LM_saveShoppingCart(*edition.cart, path, nullptr);
}

// Cart child: opens the cart package at path and says in what state it
// found it, orders the first print once more (its count is the
// generation), then saves it as the cart screen does.
inline int runCartChild(const QString &path)
{
    carttest::CartEdition edition;
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    DODIProtocol protocol;
    savefaults::plantPaymentData(protocol);
    QString problem;
    const int generation = cartState(edition, path, &problem);
    reportState(generation, problem);
    if (generation < 0)
        return 3;
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
    prints->setCountForImageAtPath(prints->images().first().path, generation + 2);
    const QString killAt = qEnvironmentVariable(kKillAtStepVariable);
    if (!killAt.isEmpty())
        cartpackage::setSaveStepHookForTests([killAt](const QString &step) {
            if (step == killAt)
                ::raise(SIGKILL);
        });
    savefaults::say(kSaving);
    QElapsedTimer timer;
    timer.start();
    const bool saved = saveCartAsTheScreenDoes(edition, path);
    savefaults::say(kSaved + QString::number(timer.elapsed()));
    return saved ? 0 : 4;
}

// What a child did: how it ended, how long its save took (when it got that
// far), and its log.
struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    qint64 saveMs = -1;
    // The state the child found the document in before it saved.
    int found = -1;
    QString problem = QStringLiteral("no state reported");
    QString log;
};

inline ChildRun runChild(const QString &scratch, const QString &kind, const QStringList &arguments,
                         std::optional<qint64> killAfterUs, const QString &killAtStep = {})
{
    ChildRun run;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), kind);
    if (!killAtStep.isEmpty())
        environment.insert(QString::fromLatin1(kKillAtStepVariable), killAtStep);
    // A killed child leaves its private home behind: keep it in the test's folder.
    const QString childTmp = scratch + QStringLiteral("/child-tmp");
    QDir().mkpath(childTmp);
    environment.insert(QStringLiteral("TMPDIR"), childTmp);
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    // To a file: a pipe nobody reads while the kill waits would stall the save.
    const QString logFile = scratch + QStringLiteral("/child.log");
    child.setStandardErrorFile(logFile);
    child.start();
    if (!child.waitForStarted(60000))
        return run;
    QByteArray out;
    QDeadlineTimer deadline(180000);
    while (!out.contains(kSaving.toLatin1()) && child.state() == QProcess::Running && !deadline.hasExpired())
        if (child.waitForReadyRead(1000))
            out += child.readAllStandardOutput();
    if (killAfterUs && child.state() == QProcess::Running) {
        QThread::usleep(quint64(*killAfterUs));
        child.kill();
    }
    child.waitForFinished(180000);
    out += child.readAllStandardOutput();
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = run.killed ? -1 : child.exitCode();
    const qsizetype saved = out.indexOf(kSaved.toLatin1());
    if (saved >= 0)
        run.saveMs = out.mid(saved + kSaved.size()).trimmed().toLongLong();
    run.log = QString::fromUtf8(testsupport::readFile(logFile));
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith(kState.toLatin1())) {
            const QString state = QString::fromUtf8(line.mid(kState.size()));
            run.found = state.section(u' ', 0, 0).toInt();
            run.problem = state.section(u' ', 1).trimmed();
        }
    return run;
}

// The entries of folder that are none of the document's own.
inline QStringList strays(const QString &folder, const QStringList &kept)
{
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : kept)
        found.removeAll(name);
    return found;
}

using ReadState = std::function<int(QString *problem)>;

// Measures one save, then kills a child at kKills seeded points of it; see the files that use it.
inline void killRepeatedly(const QString &scratch, const QString &kind, const QStringList &arguments,
                           const QString &folder, const QStringList &kept, const ReadState &readState, quint64 salt)
{
    reliability::Tally tally(QStringLiteral("kill during save"));
    reliability::Tally secretsTally(QStringLiteral("secrets under faults"));
    const QStringList written{folder, scratch + QStringLiteral("/child-tmp")};
    QString problem;
    QCOMPARE(readState(&problem), 0);

    // One whole save, measured: the kills fall within its length.
    const ChildRun measured = runChild(scratch, kind, arguments, std::nullopt);
    QVERIFY2(!measured.killed && measured.exitCode == 0 && measured.saveMs >= 0 && measured.found == 0,
             qPrintable(QStringLiteral("the measured save failed (exit %1)\n%2").arg(measured.exitCode).arg(measured.log.right(2000))));
    const qint64 lengthUs = std::max<qint64>(measured.saveMs * 1000, 1000);

    std::mt19937_64 rng(reliability::seed() ^ salt);
    std::uniform_int_distribution<qint64> point(0, lengthUs);
    QList<qint64> points;
    QStringList chosen;
    for (int kill = 0; kill < kKills; ++kill) {
        points.append(point(rng));
        chosen.append(QString::number(points.last() / 1000.0, 'f', 1));
    }
    const QString context = QStringLiteral("%1, seed %2, save of %3 ms, kill points (ms) %4")
                                .arg(kind)
                                .arg(reliability::seed())
                                .arg(measured.saveMs)
                                .arg(chosen.join(QStringLiteral(", ")));
    qInfo().noquote() << context;

    // Each child opens the document as the user would, says in what state
    // the kill before left it, and saves the next generation.
    int generation = 0;       // what the child before found
    bool lastFinished = true; // whether it saved to the end
    int killedMidSave = 0;
    const auto checkFound = [&](const ChildRun &run, const QString &at) {
        QVERIFY2(run.problem.isEmpty(), qPrintable(at + QStringLiteral(": torn: ") + run.problem));
        QVERIFY2(run.found == generation + 1 || (!lastFinished && run.found == generation),
                 qPrintable(QStringLiteral("%1: generation %2 found after %3").arg(at).arg(run.found).arg(generation)));
    };
    for (int kill = 0; kill <= kKills; ++kill) {
        const bool last = kill == kKills;
        const QString at = QStringLiteral("%1; kill %2 at %3 ms")
                               .arg(context)
                               .arg(kill - 1)
                               .arg(kill > 0 ? chosen.at(kill - 1) : QStringLiteral("-"));
        if (!last) {
            tally.injected();
            secretsTally.injected();
        }
        const ChildRun run = runChild(scratch, kind, arguments, last ? std::nullopt : std::optional<qint64>(points.at(kill)));
        checkFound(run, at);
        if (kill > 0)
            tally.survived();
        // A save that finished before the kill is fine; one that failed is
        // what a left-over of an earlier kill blocking the save looks like.
        QVERIFY2(run.killed || run.exitCode == 0,
                 qPrintable(QStringLiteral("%1: the next save failed (exit %2)\n%3").arg(at).arg(run.exitCode).arg(run.log.right(2000))));
        generation = run.found;
        lastFinished = !run.killed;
        if (run.killed)
            ++killedMidSave;
        // Three at most: the staged document, the staged pictures and the old ones kept aside.
        const QStringList left = strays(folder, kept);
        QVERIFY2(left.size() <= 3, qPrintable(at + QStringLiteral(": left ") + left.join(QStringLiteral(", "))));
        const QStringList leaked = savefaults::leakedSecrets(run.log, written);
        QVERIFY2(leaked.isEmpty(), qPrintable(at + QStringLiteral(": ") + leaked.join(u'\n')));
        if (!last)
            secretsTally.survived();
    }
    // Most points lie within the save; a child that had finished first counts anyway.
    QVERIFY2(killedMidSave > 0, qPrintable(context));
    // The whole save after the kills worked and left nothing behind.
    QCOMPARE(readState(&problem), generation + 1);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(strays(folder, kept), QStringList());
}

// The child's side of main: the document it saves, or nothing when this is the test itself.
inline std::optional<int> runChildIfAsked(const QStringList &arguments)
{
    const QByteArray child = qgetenv(kChildVariable);
    if (child == "book")
        return runBookChild(arguments.value(1), arguments.value(2));
    if (child == "cart")
        return runCartChild(arguments.value(1));
    // Twenty children opening and saving a big document each: under a loaded
    // machine and the sanitizers that can take longer than QtTest's five minutes.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "1200000");
    return std::nullopt;
}

} // namespace killsave
