// Kill during save: a cart package of 500 prints, saved with its preview page
// as the cart screen saves it, killed at 20 seeded points of its measured
// save (see KillDuringSaveSupport.h), and once right after the preview.
#include "KillDuringSaveSupport.h"

class tst_KillDuringSaveCart : public QObject
{
    Q_OBJECT

private slots:
    void cartKilledDuringSave();
    void cartKilledAfterThePreview();

private:
    // Generation 0 of the cart at path: 500 prints, each picture as wide as
    // 100 plus its number, ordered once each.
    void saveFirstGeneration(carttest::CartEdition &edition, const QString &path);

    QTemporaryDir m_dir;
};

void tst_KillDuringSaveCart::saveFirstGeneration(carttest::CartEdition &edition, const QString &path)
{
    const QString sources = edition.folder() + QStringLiteral("/sources");
    QStringList pictures;
    for (int n = 0; n < killsave::kCartPrints; ++n)
        pictures << carttest::writePicture(sources + QStringLiteral("/p%1.jpg").arg(n), QSize(100 + n, 8));
    const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
    carttest::orderPrints(prints, pictures, 1);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(killsave::saveCartAsTheScreenDoes(edition, path));
    QDir(sources).removeRecursively();
}

void tst_KillDuringSaveCart::cartKilledDuringSave()
{
    carttest::CartEdition edition;
    const QString folder = edition.folder() + QStringLiteral("/carts");
    const QString path = folder + QStringLiteral("/Cart.vkt");
    saveFirstGeneration(edition, path);
    const killsave::ReadState readState = [&](QString *problem) { return killsave::cartState(edition, path, problem); };
    killsave::killRepeatedly(m_dir.path(), QStringLiteral("cart"), {path}, folder, {QStringLiteral("Cart.vkt")},
                             readState, 0xca27);
}

void tst_KillDuringSaveCart::cartKilledAfterThePreview()
{
    carttest::CartEdition edition;
    const QString folder = edition.folder() + QStringLiteral("/carts");
    const QString path = folder + QStringLiteral("/Cart.vkt");
    saveFirstGeneration(edition, path);
    QTemporaryDir scratch;
    // Killed with the new package staged whole, preview and all: the old one opens.
    const killsave::ChildRun killed =
        killsave::runChild(scratch.path(), QStringLiteral("cart"), {path}, std::nullopt, QStringLiteral("extra contents written"));
    QVERIFY2(killed.killed, qPrintable(killed.log.right(2000)));
    QCOMPARE(killed.found, 0);
    QString problem;
    QCOMPARE(killsave::cartState(edition, path, &problem), 0);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The next save clears what the kill left and brings the next generation.
    const killsave::ChildRun next = killsave::runChild(scratch.path(), QStringLiteral("cart"), {path}, std::nullopt);
    QVERIFY2(!next.killed && next.exitCode == 0, qPrintable(next.log.right(2000)));
    QCOMPARE(next.found, 0);
    QCOMPARE(killsave::cartState(edition, path, &problem), 1);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(killsave::strays(folder, {QStringLiteral("Cart.vkt")}), QStringList());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (const std::optional<int> child = killsave::runChildIfAsked(app.arguments()))
        return *child;
    tst_KillDuringSaveCart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KillDuringSaveCart.moc"
