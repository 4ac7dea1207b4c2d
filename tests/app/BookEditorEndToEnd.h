#pragma once

// What the book editor's end-to-end tests share: the save and open panels
// answered from a script, generated pictures, a book's pictures by content,
// the Softcover row with pictures selected in the browser, and the order
// sent to the fake lab and checked there.

#include <QtTest>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMultiMap>
#include <QPainter>
#include <QXmlStreamReader>

#include <optional>

#include "DemoLabOrder.h"
#include "DemoLabWindow.h"
#include "app/AppImageDisplay.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "images/BRImage.h"
#include "images/LMImageUseTracker.h"
#include "editors/BookDisplay.h"
#include "editors/ProductDisplay.h"
#include "QuietServices.h"
#include "model/protocol/LMProtocolController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BREffect.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDPictureElement.h"

namespace bookeditore2e {

// The save and open panels answered with the paths the test sets.
class ScriptedPanels : public QuietServices
{
public:
    std::optional<QString> runSavePanel(QWidget *, const QString &, const QString &, int *format) override
    {
        // The package format, as the panel offers it first.
        if (format)
            *format = 0;
        ++saves;
        return savePath;
    }
    std::optional<QString> runOpenPanel(QWidget *, const QString &, const QStringList &) override { return openPath; }

    QString savePath;
    QString openPath;
    int saves = 0;
};

// The edition at bundle started in English with scripted save and open
// panels, launching finished (documents open only then); its panels.
inline ScriptedPanels *startWithPanels(DemoLabWindow &window, const QString &bundle)
{
    auto panels = std::make_unique<ScriptedPanels>();
    ScriptedPanels *scripted = panels.get();
    window.start(QStringLiteral("English"), bundle, std::move(panels));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    window.controller->applicationDidFinishLaunching();
    return scripted;
}

inline QString writePicture(const QString &folder, int index)
{
    QImage image(index % 2 ? QSize(480, 320) : QSize(320, 480), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv((index * 37) % 360, 160, 220));
    painter.setBrush(QColor::fromHsv((index * 71) % 360, 220, 120));
    painter.drawEllipse(image.rect().center(), image.width() / 4, image.height() / 5);
    painter.end();
    const QString path = QStringLiteral("%1/holiday-%2.jpg").arg(folder).arg(index, 2, 10, QLatin1Char('0'));
    return image.save(path, "JPEG", 88) ? path : QString();
}

// The contents of the book's pictures, by hash: a saved package keeps copies.
inline QMultiMap<QByteArray, int> pictureContents(const BRBook &book)
{
    QMultiMap<QByteArray, int> contents;
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int page = 0; page < pages.size(); ++page)
        for (const BRDPhotoElementPtr &photo : pages.at(page)->allPhotoElements()) {
            if (photo->imagePath().isEmpty() || photo->imagePath().startsWith(QLatin1String("{Data")))
                continue;
            QFile file(photo->imagePath());
            if (file.open(QIODevice::ReadOnly) && !photo->isBackgroundImage())
                contents.insert(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), page);
        }
    return contents;
}

// The Softcover row of the photo book list made the current one.
inline void selectSoftcoverRow(DemoLabWindow &window)
{
    auto *products = dynamic_cast<ProductDisplayAdapter *>(window.controller->screens().productDisplay.get());
    QVERIFY(products);
    ProductDisplay *list = products->display();
    const BRProductPtr softcover =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    const int row = int(list->productList().indexOf(softcover));
    QVERIFY(row >= 0);
    list->tableView()->selectionModel()->setCurrentIndex(list->tableView()->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);
}

// count pictures written into a new folder and shown in the browser, by the
// customer's hand: a click on the first, Ctrl+A selects them all, a double
// click on it makes a new book in editor, which has loaded it on return.
inline void clickPicturesIntoNewBook(DemoLabWindow &window, const QString &folder, int count, BookDisplay *editor)
{
    QVERIFY(editor);
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < count; ++i)
        QVERIFY(!writePicture(folder, i).isEmpty());
    BRImageView *grid = window.showFolder(folder, count);
    QVERIFY(grid);
    QTRY_VERIFY_WITH_TIMEOUT(!grid->cellRectForCellAtIndex(0).isEmpty(), 20000);
    const QPoint firstPicture =
        grid->cellRectForCellAtIndex(0).translated(0, -grid->visibleRect().y()).center().toPoint();
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 grid->viewport()->repaint();
                                 bool onImage = false;
                                 return grid->cellIndexUnderPoint(firstPicture, &onImage, nullptr) == 0 && onImage;
                             }()),
                             20000);
    USER_CLICK_AT(grid->viewport(), firstPicture);
    QCOMPARE(int(grid->selectedIndexes().size()), 1);
    QWidget *main = window.controller->mainWindow();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(int(grid->selectedIndexes().size()), count);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    USER_DOUBLE_CLICK_AT(grid->viewport(), firstPicture);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    QVERIFY(loaded.first().first().toBool());
}

// Photo Books, the Softcover row of the list; count pictures written into a
// new folder, shown in the browser and all selected. grid: the browser's grid.
inline void selectSoftcoverAndPictures(DemoLabWindow &window, const QString &folder, int count, BRImageView **grid)
{
    window.clickCategory(QStringLiteral("PhotoBooks"));
    selectSoftcoverRow(window);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < count; ++i)
        QVERIFY(!writePicture(folder, i).isEmpty());
    auto *sources = dynamic_cast<AppImageDisplay *>(window.controller->screens().imageDisplay.get());
    QVERIFY(sources && sources->display());
    sources->display()->openPanelDidEnd(true, {folder});
    *grid = window.controller->browserImageView();
    QVERIFY(*grid);
    QVERIFY(QTest::qWaitFor([&] { return int((*grid)->images().size()) == count; }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!(*grid)->cellRectForCellAtIndex(0).isEmpty(), 20000);
    for (int i = 0; i < count; ++i)
        QVERIFY((*grid)->selectCellAtIndex(i));
}

// Sends the cart as the order wizard sends it, as a new customer of the lab,
// and checks that the lab holds every order image byte for byte; at least
// minimumImages of them.
inline void sendCartAndCheckOrder(const QString &lab, const QString &orderFolder, int minimumImages)
{
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), lab));
    const QVariantMap customer{
        {TMSUserEmail, QStringLiteral("ines.%1@example.org").arg(QDateTime::currentMSecsSinceEpoch())},
        {TMSUserPassword, QStringLiteral("dune walk")},
        {QStringLiteral("firstname"), QStringLiteral("Ines")},
        {QStringLiteral("lastname"), QStringLiteral("Vogt")},
        {QStringLiteral("street"), QStringLiteral("Dünenweg 4")},
        {QStringLiteral("zip"), QStringLiteral("25980")},
        {QStringLiteral("city"), QStringLiteral("Sylt")},
        {QStringLiteral("iso_country"), QStringLiteral("DE")},
        {QStringLiteral("sec_question"), QStringLiteral("Sea?")},
        {QStringLiteral("sec_answer"), QStringLiteral("North")}};
    QVERIFY(QDir().mkpath(orderFolder));
    demolaborder::sendCart(protocol, customer, orderFolder);
    if (QTest::currentTestFailed())
        return;
    const QVariantMap order = FakeLab::shared().orders(lab).value(protocol->orderID()).toMap();
    QStringList received;
    for (const QVariant &file : order.value(QStringLiteral("received")).toMap())
        received << file.toMap().value(QStringLiteral("sha256")).toString();
    int images = 0;
    for (QDirIterator files(orderFolder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
         files.hasNext();) {
        const QString path = files.next();
        ++images;
        QVERIFY2(received.contains(demolaborder::sha256(testsupport::readFile(path))),
                 qPrintable(QFileInfo(path).fileName()));
    }
    QVERIFY(images >= minimumImages);
    QCOMPARE(received.size(), images);
    protocol->closeSession(nullptr);
}

// The "used" badges the window's picture strip draws: picture path -> use
// count, for the pictures it shows that carry one.
inline QMap<QString, int> stripBadges(const DemoLabWindow &window)
{
    QMap<QString, int> badges;
    BRImageView *strip = window.controller->browserImageView();
    if (!strip || !strip->displayUseCount())
        return badges;
    for (const std::shared_ptr<BRImage> &image : strip->images()) {
        const int count = LMImageUseTracker::sharedTracker()->allUseCountForKey(image->path());
        if (count >= 1)
            badges.insert(image->path(), count);
    }
    return badges;
}

// The first effect group of each picture frame below holder, empty for a frame without effects.
inline QStringList effectGroupsOf(const BRDElementPtr &holder)
{
    QStringList groups;
    for (const BRDElementPtr &element : holder->childrenWithType(BRDElement::PictureType, true)) {
        const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(element);
        groups << (frame && !frame->effects().isEmpty() ? frame->effects().first()->groupName() : QString());
    }
    return groups;
}

// The texts of the text boxes below holder.
inline QStringList labelTexts(const BRDElementPtr &holder)
{
    QStringList texts;
    for (const BRDElementPtr &element : holder->childrenWithType(BRDElement::LabelType, true))
        if (const auto label = std::dynamic_pointer_cast<BRDTextElement>(element))
            texts << label->contents();
    return texts;
}

// Side position -> background code, for every side below the cover, as a
// declaration numbers the sides of the whole book.
QMap<int, int> innerSideBackgrounds(const BRBook &book, int code)
{
    QMap<int, int> expected;
    int position = 0;
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int index = 0; index < pages.size(); ++index) {
        for (const BRDElementPtr &child : pages.at(index)->children()) {
            if (child->type() != BRDElement::PrintType)
                continue;
            if (index > 0)
                expected.insert(position, code);
            ++position;
        }
    }
    return expected;
}

// The lab's background code of a background: its file name's leading number.
inline int backgroundCodeOf(const QString &path)
{
    return QString(path).replace(u'\\', u'/').section(u'/', -1).section(u'.', 0, 0).toInt();
}

// What the lab's last order declaration names: side position -> background
// code of its background parts, the texts of its text parts, each
// calendar's first month and year ("month/year"), and for each order
// position its picture parts with the "text" each of them carries.
struct Declaration
{
    QMap<int, int> backgrounds;
    QStringList texts;
    QStringList calendarStarts;
    QList<QStringList> pictureTexts;
};

inline Declaration lastDeclaration(const QString &lab)
{
    QByteArray body;
    for (const QVariant &value : FakeLab::shared().records(lab)) {
        const QVariantMap record = value.toMap();
        QByteArray text = record.value(QStringLiteral("body")).toString().toUtf8();
        if (text.isEmpty() && record.contains(QStringLiteral("body_file")))
            text = testsupport::readFile(record.value(QStringLiteral("body_file")).toString());
        if (text.contains("<orderdeclaration_request"))
            body = text;
    }
    Declaration declared;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == QLatin1String("orderposition"))
            declared.pictureTexts.append(QStringList());
        if (reader.name() == QLatin1String("voriraza"))
            declared.calendarStarts << attributes.value(QLatin1String("start_month")).toString() + u'/'
                                           + attributes.value(QLatin1String("start_year")).toString();
        if (reader.name() != QLatin1String("part"))
            continue;
        if (attributes.value(QLatin1String("type")) == QLatin1String("bg"))
            declared.backgrounds.insert(attributes.value(QLatin1String("position_page")).toInt(),
                                        attributes.value(QLatin1String("background_id")).toInt());
        else if (attributes.value(QLatin1String("type")) == QLatin1String("text"))
            declared.texts << attributes.value(QLatin1String("text")).toString();
        else if (attributes.value(QLatin1String("type")) == QLatin1String("file") && !declared.pictureTexts.isEmpty())
            declared.pictureTexts.last() << attributes.value(QLatin1String("text")).toString();
    }
    return declared;
}

} // namespace bookeditore2e
