/*
 * Builds real alert panels and a small mock window, waits until each is on screen and saves grabs
 * of them as PNG files. Qt Test calls initTestCase first, which sets the output folder the other
 * tests write to; then alerts runs once per row of alerts_data, and statusLine runs once. The
 * checks cover only that the widgets appear and the files can be written, so judging the pictures
 * is left to whoever opens them.
 */
#include <QtTest>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "helpers/LMAlertPanel.h"
#include "helpers/LMError.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/LMSpinner.h"
#include "helpers/LMStatusViewController.h"
#include "ScriptedAlertPresenter.h"

// Renders the alerts and the status line as a user sees them, into
// screenshots/ beside the tests folder of the build.
class tst_ErrorScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void alerts_data();
    void alerts();
    void statusLine();

private:
    QString shotPath(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".png")); }
    static QVariantList missingPictures(int count);
    QDir m_dir;
};

void tst_ErrorScreenshots::initTestCase()
{
    m_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(m_dir.mkpath(QStringLiteral(".")));
}

// Makes count distinct errors for the table alert. The file names repeat after seven, but the day
// in the path keeps rising, so an eighth error would be Day 8 with IMG_0412.JPG again and still
// differ from the first.
QVariantList tst_ErrorScreenshots::missingPictures(int count)
{
    // Set up before the errors are built: the title for this code is looked up by the key
    // savedBackgroundNotFound, and this table gives it readable words.
    TableConfiguration config({{"savedBackgroundNotFound", "Picture not found"}});
    const QStringList names{"IMG_0412.JPG", "Beach at sunset.jpg", "IMG_0415.JPG", "Grandma's 80th birthday.jpg",
                            "DSC_2231.NEF.jpg", "IMG_0502.JPG", "Harbour panorama.tif"};
    QVariantList errors;
    for (int i = 0; i < count; ++i) {
        const QString path =
            QStringLiteral("/home/anna/Pictures/Holidays 2026/Brittany/Day %1/").arg(i + 1) + names[i % names.size()];
        errors << QVariant::fromValue(
            LMError::error(LMErrorSavedBackgroundNotFound, QStringLiteral("The picture %@ was not found."), path));
    }
    return errors;
}

void tst_ErrorScreenshots::alerts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // Each row needs three entries, since alerts() reads indexes 0 to 2 without checking the size;
    // a button that is not wanted is an empty string.
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QVariant>("details");

    QTest::newRow("table") << "alert-error-table" << "Problems loading the photo book"
                           << "Some pictures of this photo book could not be found. The pages show empty "
                              "frames in their places."
                           << QStringList{"OK", "", ""} << QVariant(missingPictures(7));
    QTest::newRow("list") << "alert-short-list" << "Fonts missing"
                          << "The photo book uses fonts that are not installed:%@"
                          << QStringList{"Replace", "Cancel", "Keep"}
                          << QVariant(QStringList{"Serif Display", "Copperplate Light", "Hand Script Pro"});
    QTest::newRow("text") << "alert-text" << "Upload failed"
                          << "The lab did not accept the order. Its answer:%@" << QStringList{"OK", "", ""}
                          << QVariant(QStringLiteral("HTTP/1.1 503 Service Unavailable\nRetry-After: 120\n\n"
                                                     "The order service is down for maintenance."));
}

void tst_ErrorScreenshots::alerts()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);
    QFETCH(QVariant, details);

    LMAlertPanel panel(LMAlertForPanel(title, message, buttons[0], buttons[1], buttons[2], details));
    // show() returns at once, unlike a modal run, so no click is needed and the panel goes away
    // with this scope.
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QPixmap shot = panel.grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(shotPath(name)));
}

void tst_ErrorScreenshots::statusLine()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Photo book"));
    window.resize(520, 140);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *content = new QLabel(QStringLiteral("Page 4 of 24"), &window);
    content->setAlignment(Qt::AlignCenter);
    // Without auto fill a child widget would not paint the Window colour set below.
    content->setAutoFillBackground(true);
    QPalette contentPalette = content->palette();
    contentPalette.setColor(QPalette::Window, QColor(0xf4, 0xf4, 0xf4));
    content->setPalette(contentPalette);
    layout->addWidget(content, 1);
    auto *line = new QFrame(&window);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #b4b4b4"));
    layout->addWidget(line);
    auto *status = new QWidget(&window);
    status->setFixedHeight(22);
    status->setAutoFillBackground(true);
    QPalette statusPalette = status->palette();
    statusPalette.setColor(QPalette::Window, QColor(0xe4, 0xe4, 0xe4));
    status->setPalette(statusPalette);
    layout->addWidget(status);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    LMStatusViewController *controller = LMStatusViewController::sharedController();
    controller->startLongRunAction(QStringLiteral("Saving Photobook"), status);
    QTest::qWait(250); // let the spinner turn a few steps
    QVERIFY(window.grab().save(shotPath(QStringLiteral("status-line"))));
    // Three times the size in both directions, for example 520 by 22 becomes 1560 by 66; the
    // default fast scaling keeps the pixels hard-edged.
    QVERIFY(status->grab().scaled(status->size() * 3).save(shotPath(QStringLiteral("status-line-zoomed"))));
    // The controller is shared and outlives this window, so it has to let go of status before the
    // window and its children are destroyed at the end of the function.
    controller->clearSpinner();
    controller->setStatusView(nullptr);
}

QTEST_MAIN(tst_ErrorScreenshots)
#include "tst_ErrorScreenshots.moc"
