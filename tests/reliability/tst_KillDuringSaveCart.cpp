// Kill during save: a cart package of 500 prints, killed at 20 seeded points
// of its measured save (see KillDuringSaveSupport.h).
#include "KillDuringSaveSupport.h"

class tst_KillDuringSaveCart : public QObject
{
    Q_OBJECT

private slots:
    void cartKilledDuringSave();

private:
    QTemporaryDir m_dir;
};

void tst_KillDuringSaveCart::cartKilledDuringSave()
{
    carttest::CartEdition edition;
    const QString folder = edition.folder() + QStringLiteral("/carts");
    const QString path = folder + QStringLiteral("/Cart.vkt");
    {
        // Generation 0: 500 prints, each picture as wide as 100 plus its number, ordered once each.
        const QString sources = edition.folder() + QStringLiteral("/sources");
        QStringList pictures;
        for (int n = 0; n < killsave::kCartPrints; ++n)
            pictures << carttest::writePicture(sources + QStringLiteral("/p%1.jpg").arg(n), QSize(100 + n, 8));
        const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
        carttest::orderPrints(prints, pictures, 1);
        QDir().mkpath(folder);
        Error error;
        QVERIFY2(cartpackage::saveCartAtPath(*edition.cart, path, &error), qPrintable(error.localizedRecoverySuggestion()));
        QDir(sources).removeRecursively();
    }
    const killsave::ReadState readState = [&](QString *problem) { return killsave::cartState(edition, path, problem); };
    killsave::killRepeatedly(m_dir.path(), QStringLiteral("cart"), {path}, folder, {QStringLiteral("Cart.vkt")},
                             readState, 0xca27);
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
