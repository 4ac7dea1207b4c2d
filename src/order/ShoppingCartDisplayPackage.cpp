// Saving the cart as a package with its preview page, and opening a
// package or a bare cart file.
#include "order/ShoppingCartDisplay.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "chrome/LMTitleView.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMStatusViewController.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartPackage.h"
#include "order/LMCartView.h"
#include "order/LMOrderHost.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

namespace {

const QString kSavingStatus = QStringLiteral("Saving Shopping Cart");
const QString kLoadingStatus = QStringLiteral("Loading Shopping Cart");
// The icon is the preview page as a picture of this side.
constexpr int kPackageIconSide = 512;

QString g_packageIconProgram;

// Shows a long action in the list pane's title until it goes out of scope.
class CartStatusLine
{
public:
    CartStatusLine(const QString &key, QWidget *view)
    {
        LMStatusViewController::sharedController()->startLongRunAction(key, view);
        // The main thread is busy until the action ends: show it now.
        if (view && view->isVisible())
            view->repaint();
    }
    ~CartStatusLine() { LMStatusViewController::sharedController()->stopLongRunAction(); }
    CartStatusLine(const CartStatusLine &) = delete;
    CartStatusLine &operator=(const CartStatusLine &) = delete;
};

// The list of the shared cart as the preview shows it: no controls, one page.
template <typename Paint>
void paintCartPreview(LMOrderHost *host, LMCartViewDelegate *delegate, Paint paint)
{
    LMCartView view;
    view.resize(ShoppingCartDisplay::PreviewSide, ShoppingCartDisplay::PreviewSide);
    view.setDrawsControls(false);
    view.setDelegate(delegate);
    view.setAppController(host);
    view.reloadData();
    paint(view);
}

} // namespace

QProcess *ShoppingCartDisplay::iconProcess() const
{
    return m_iconProcess;
}

void ShoppingCartDisplay::setIconProgramForTests(const QString &program)
{
    g_packageIconProgram = program;
}

QByteArray ShoppingCartDisplay::previewPDF()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    paintCartPreview(m_appController, this, [&buffer](LMCartView &view) {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(PreviewSide, PreviewSide), QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setCreator(QStringLiteral("Lumaro"));
        writer.setTitle(LMLocalizedString(QStringLiteral("Shopping Cart")));
        QPainter painter(&writer);
        const QRectF page(0, 0, PreviewSide, PreviewSide);
        painter.setClipRect(page);
        view.drawRect(painter, page);
    });
    return buffer.data();
}

QImage ShoppingCartDisplay::previewImage(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    paintCartPreview(m_appController, this, [&image, side](LMCartView &view) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(qreal(side) / PreviewSide, qreal(side) / PreviewSide);
        view.drawRect(painter, QRectF(0, 0, PreviewSide, PreviewSide));
    });
    return image;
}

void ShoppingCartDisplay::writePackageExtras(const QString &stagedPackage)
{
    // 10. and 11. A preview or icon that cannot be written leaves the cart saved without it.
    const QString folder = stagedPackage + u'/' + QuickLookFolder;
    if (!QDir().mkpath(folder)) {
        LMLogWarn("Could not make the folder of the cart's preview: %@", folder);
        return;
    }
    QString why;
    const QByteArray pdf = previewPDF();
    if (pdf.isEmpty() || !atomicfile::write(folder + u'/' + PreviewFileName, pdf, &why))
        LMLogWarn("Could not write the cart's preview: %@", why);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!previewImage(kPackageIconSide).save(&buffer, "PNG") || !atomicfile::write(folder + u'/' + IconFileName, png, &why))
        LMLogWarn("Could not write the cart's icon: %@", why);
}

void ShoppingCartDisplay::setPackageIcon(const QString &package)
{
    const QString icon = package + u'/' + QuickLookFolder + u'/' + IconFileName;
    const QString program = g_packageIconProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gio"))
                                                           : g_packageIconProgram;
    if (program.isEmpty() || !QFileInfo::exists(icon))
        return;
    // Best effort, and never waited for: the file manager's icon is a nicety.
    auto *process = new QProcess(this);
    m_iconProcess = process;
    connect(process, &QProcess::finished, process, [process, package](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            LMLogWarn("Could not set the icon of the cart package %@: %@", package,
                      QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, process, [process, package](QProcess::ProcessError problem) {
        if (problem != QProcess::FailedToStart)
            return;
        LMLogWarn("Could not set the icon of the cart package %@: %@", package, process->errorString());
        process->deleteLater();
    });
    process->start(program, {QStringLiteral("set"), package, QStringLiteral("metadata::custom-icon"),
                             QUrl::fromLocalFile(icon).toString()});
}

bool ShoppingCartDisplay::LM_saveShoppingCart(BRShoppingCart &cart, const QString &path, Error *error)
{
    // 5. The status line ends on every way out.
    const CartStatusLine status(kSavingStatus, m_cartTitle);
    // 1. to 4. and 6. to 10.: the package is staged beside the old one and
    // switched in whole, the preview written into it while it is staged.
    if (!cartpackage::saveCartAtPath(cart, path, error,
                                     [this](const QString &staged) { writePackageExtras(staged); }))
        return false;
    // 11. and 12. The package's icon.
    setPackageIcon(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return true;
}

bool ShoppingCartDisplay::saveShoppingCartAtPath(const QString &path, Error *error)
{
    return LM_saveShoppingCart(*BRShoppingCart::sharedShoppingCart(), path, error);
}

bool ShoppingCartDisplay::saveShoppingCartWithError(Error *error)
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    return LM_saveShoppingCart(*cart, cart->filePath(), error);
}

bool ShoppingCartDisplay::loadCartAtPath(const QString &path, Error *error)
{
    // 1. Bring the cart forward.
    if (m_appController)
        m_appController->showShoppingCart();
    bool loaded = false;
    {
        // 2. Say in the title that the cart loads.
        const CartStatusLine status(kLoadingStatus, m_cartTitle);
        // 3. to 5.: a failure keeps the cart's file path.
        loaded = cartpackage::loadCartAtPath(*BRShoppingCart::sharedShoppingCart(), path, error);
    }
    // 6. Show what was loaded.
    reloadData();
    m_cartView->update();
    return loaded;
}
