/*
 * Lets the customer pick a burner or an image file as the target of a disc. lookForDrives starts
 * the search and greys the list; setDrives takes the result, fills the list, enables Burn and
 * emits drivesListed. The image file is an ordinary list item with a marker as its data, and
 * showImageFile keeps the path row in step with the selected item. selectedDevice turns the
 * selection into one string.
 */
#include "order/LMBurnSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

namespace {
// The list item of the image file, told apart from a drive's device.
const QString kBurnImageItem = QStringLiteral("image file");
const QString kBurnImageSuffix = QStringLiteral(".iso");

// A name in the documents folder that no file has yet: a file the customer
// keeps is never written over.
QString freshImagePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents folder that is unset or missing on disk is replaced by the home folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString stem = folder + u'/' + LMLocalizedString(QStringLiteral("Photo Order"));
    QString path = stem + kBurnImageSuffix;
    // Numbering starts at 2: with Photo Order.iso and Photo Order 2.iso present, the result is
    // Photo Order 3.iso. The name is merely looked up, so no file is created here.
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = stem + u' ' + QString::number(number) + kBurnImageSuffix;
    return path;
}
} // namespace

LMBurnSetupDialog::LMBurnSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(LMLocalizedString(QStringLiteral("Burn CD")));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(LMLocalizedString(QStringLiteral("Insert a blank disc and choose the burner:")), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    m_list = new QComboBox(this);
    // Without a burner at hand the order can still go into an image file,
    // to be burned later or elsewhere.
    auto *imageRow = new QHBoxLayout;
    m_imageFile = new QLabel(this);
    m_imageFile->setTextFormat(Qt::PlainText);
    m_imageFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chooseImage = new QPushButton(LMLocalizedString(QStringLiteral("Choose…")), this);
    imageRow->addWidget(m_imageFile, 1);
    imageRow->addWidget(m_chooseImage);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    m_burn = buttons->addButton(LMLocalizedString(QStringLiteral("Burn")), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(LMLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_burn->setDefault(true);
    // Burn stays disabled until setDrives has filled the list, so it cannot be pressed while there
    // is nothing to choose.
    m_burn->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addLayout(imageRow);
    layout->addWidget(m_status);
    layout->addStretch(1);
    layout->addWidget(buttons);
    connect(m_list, &QComboBox::currentIndexChanged, this, [this] { showImageFile(); });
    connect(m_chooseImage, &QPushButton::clicked, this, [this] { chooseImageFile(); });
    // The list is still empty, so this hides the image row for the start.
    showImageFile();
    resize(420, 180);
}

bool LMBurnSetupDialog::imageFileChosen() const
{
    // An empty list has no current data, which compares unequal to the marker.
    return m_list->currentData().toString() == kBurnImageItem;
}

void LMBurnSetupDialog::showImageFile()
{
    const bool image = imageFileChosen();
    // The path is made up the first time the image item is selected and then kept, so going to a
    // drive and back does not change it.
    if (image && m_imagePath.isEmpty())
        m_imagePath = freshImagePath();
    m_imageFile->setText(image ? QDir::toNativeSeparators(m_imagePath) : QString());
    m_imageFile->setVisible(image);
    m_chooseImage->setVisible(image);
}

void LMBurnSetupDialog::chooseImageFile()
{
    QString path = QFileDialog::getSaveFileName(this, LMLocalizedString(QStringLiteral("Disc image file")), m_imagePath,
                                                LMLocalizedString(QStringLiteral("Disc images")) +
                                                    QStringLiteral(" (*") + kBurnImageSuffix + u')');
    // Cancelled: the path chosen before stays.
    if (path.isEmpty())
        return;
    // A typed trip becomes trip.iso, while TRIP.ISO is kept as it is.
    if (!path.endsWith(kBurnImageSuffix, Qt::CaseInsensitive))
        path += kBurnImageSuffix;
    setImagePath(path);
}

void LMBurnSetupDialog::setImagePath(const QString &path)
{
    m_imagePath = path;
    showImageFile();
}

void LMBurnSetupDialog::lookForDrives()
{
    m_status->setText(LMLocalizedString(QStringLiteral("Looking for burners…")));
    m_list->setEnabled(false);
    LMDiscBurner::listDrives(this, [this](const QList<LMDiscBurner::Drive> &drives) { setDrives(drives); });
}

void LMBurnSetupDialog::setDrives(const QList<LMDiscBurner::Drive> &drives)
{
    // Set even for an empty result, so that foundNoDrive tells a finished search without drives
    // from one not finished.
    m_searched = true;
    m_drives = drives;
    m_list->clear();
    for (const LMDiscBurner::Drive &drive : drives)
        m_list->addItem(drive.name, drive.device);
    // Added after the drives, so the first drive is preselected, or the image file when there is
    // none.
    m_list->addItem(LMLocalizedString(QStringLiteral("Disc image file")), kBurnImageItem);
    m_list->setCurrentIndex(0);
    m_list->setEnabled(true);
    m_burn->setEnabled(true);
    m_status->setText(drives.isEmpty() ? LMLocalizedString(QStringLiteral(
                                             "No disc burner was found. You can save the order as a disc image file instead."))
                                       : QString());
    showImageFile();
    emit drivesListed();
}

QString LMBurnSetupDialog::selectedDevice() const
{
    // For /tmp/order.iso the result is stdio:/tmp/order.iso; a drive gives its device as listed.
    if (imageFileChosen())
        return m_imagePath.isEmpty() ? QString() : QStringLiteral("stdio:") + m_imagePath;
    return m_list->currentData().toString();
}
