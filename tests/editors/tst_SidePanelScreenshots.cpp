// The book editor's side panel on the demo book in each language of the
// edition: every tab on an inner page and on the cover, the panel disabled
// on a fixed page, the three context menus, the double-sided layout's
// warning and an effect run with its progress, grabbed into the build
// folder's "screenshots" folder for a look.
#include <QtTest>

#include <QMenu>

#include "SidePanelTestSupport.h"
#include "app/GrabbingPresenter.h"
#include "editors/BRLayoutsView.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

using sidepaneltest::PanelFixture;

// The pictures are for looking at and are not compared with anything. A row fails when a picture
// cannot be written or when the double-sided layout does not raise exactly one alert.
class tst_SidePanelScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The pictures go beside whatever LUMARO_BUNDLE names: "/build/demo" leads to
        // "/build/screenshots".
        m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
        // Saving a pixmap does not create folders, so this has to come first. An existing folder
        // is fine, and pictures of the same name are overwritten.
        QDir().mkpath(m_folder);
    }

    void screens_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("English");
        QTest::newRow("German") << QStringLiteral("de");
    }
    void screens()
    {
        QFETCH(QString, language);
        // Every language but "de" gets "-en", so a third row needs a suffix of its own or it would
        // overwrite the English pictures.
        const QString suffix = language == QLatin1String("de") ? QStringLiteral("-de") : QStringLiteral("-en");
        PanelFixture f(language);
        f.host.window.resize(1280, 820);
        QCoreApplication::processEvents();
        BRDesignDisplay *panel = f.panel;

        f.showPage(2);
        // Each entry pairs a part of the file name with the call that opens the tab. The list
        // serves twice, for the inner page and for the cover. The lambdas hold a plain pointer to
        // the panel, so they are valid only while the fixture lives.
        const std::pair<const char *, std::function<void()>> tabs[] = {
            {"layouts", [panel] { panel->selectLayoutsTab(); }},
            {"backgrounds", [panel] { panel->selectBackgroundsTab(); }},
            {"effects", [panel] { panel->selectEffectsTab(); }},
            {"elements", [panel] { panel->selectNewElementsTab(); }},
        };
        for (const auto &[name, select] : tabs) {
            select();
            // The grab has to wait until the tab change has been laid out and painted. The first
            // picture in German is "sidepanel-page-layouts-de.png".
            settle();
            save(f.host.window.grab(), QStringLiteral("sidepanel-page-%1").arg(QLatin1String(name)) + suffix);
        }
        f.showPage(0);
        for (const auto &[name, select] : tabs) {
            select();
            settle();
            save(f.host.window.grab(), QStringLiteral("sidepanel-cover-%1").arg(QLatin1String(name)) + suffix);
        }

        const BRDPrintElementPtr side = f.showPage(2);
        panel->selectLayoutsTab();
        // The value comes first and the name second here. The attribute is set on the parent of
        // the side, and the panel is then told to adjust so that it takes up the change.
        side->parent()->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_layout"));
        panel->adjustForSelectedElement(side, false);
        settle();
        save(panel->panelView()->grab(), QStringLiteral("sidepanel-fixed-page") + suffix);
        // Undone with an invalid value and a second adjustment, so that the menus and the effect
        // run below are not grabbed with a fixed page.
        side->parent()->setAttribute(QVariant(), QStringLiteral("fixed_layout"));
        panel->adjustForSelectedElement(side, false);

        const std::pair<const char *, QMenu *> menus[] = {{"layouts", panel->layoutsContextMenu()},
                                                          {"backgrounds", panel->backgroundsContextMenu()},
                                                          {"effects", panel->effectsContextMenu()}};
        for (const auto &[name, menu] : menus) {
            // popup() returns at once, while exec() would block until somebody chose an entry. It
            // expects screen coordinates, hence the mapping.
            menu->popup(panel->panelView()->mapToGlobal(QPoint(40, 60)));
            settle();
            save(menu->grab(), QStringLiteral("sidepanel-menu-%1").arg(QLatin1String(name)) + suffix);
            menu->hide();
        }

        grabDoubleSidedWarning(f, suffix);

        panel->selectEffectsTab();
        // No effect is really applied. The three notifications are sent by hand in the order of a
        // real run: start with 10 images, progress at 40 percent, end. The grab must fall between
        // the last two.
        panel->willApplyEffectsToNumberOfImages(10);
        panel->updateEffectProgressWithPercentage(0.4);
        settle();
        save(f.host.window.grab(), QStringLiteral("sidepanel-effects-running") + suffix);
        panel->finishedApplyingEffects();
    }

private:
    void grabDoubleSidedWarning(PanelFixture &f, const QString &suffix)
    {
        const std::shared_ptr<LazyArray> layouts = f.panel->resourceManager()->layouts();
        int doubleSided = -1;
        // Stops at the first double-sided layout. A missing list ends the loop at once, and
        // entries of another type become null in the cast and are skipped.
        for (int index = 0; layouts && index < layouts->count() && doubleSided < 0; ++index) {
            const auto layout = std::dynamic_pointer_cast<BRDPrintElement>(layouts->at(index));
            if (layout && layout->isDoubleSided())
                doubleSided = index;
        }
        // A package without such a layout is no failure: the test logs it and goes on without this
        // picture.
        if (doubleSided < 0) {
            qWarning("the demo package has no double-sided layout: no warning to grab");
            return;
        }
        // The presenter must exist, with its file name set, before the layout is applied, because
        // applying it is what raises the alert.
        GrabbingPresenter presenter(m_folder);
        presenter.name = QStringLiteral("sidepanel-double-sided-warning") + suffix;
        f.showPage(1);
        f.panel->layoutsViewApplySelectionOf(BRDesignDisplay::LayoutsKind, doubleSided, 0);
        QCOMPARE(presenter.alerts.size(), 1);
    }

    static void settle()
    {
        // Several rounds, because handling one batch of events can post further ones or start
        // short timers. This takes about 60 ms a call.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    }

    void save(const QPixmap &pixmap, const QString &name)
    {
        // A failed write marks the row as failed but returns from this helper alone, so the
        // remaining pictures are still taken.
        QVERIFY(pixmap.save(m_folder + u'/' + name + QStringLiteral(".png")));
    }

    QString m_folder;
};

QTEST_MAIN(tst_SidePanelScreenshots)
#include "tst_SidePanelScreenshots.moc"
