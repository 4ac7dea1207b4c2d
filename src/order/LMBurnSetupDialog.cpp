#include "order/LMBurnSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

LMBurnSetupDialog::LMBurnSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(LMLocalizedString(QStringLiteral("Burn CD")));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(LMLocalizedString(QStringLiteral("Insert a blank disc and choose the burner:")), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    m_list = new QComboBox(this);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    m_burn = buttons->addButton(LMLocalizedString(QStringLiteral("Burn")), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(LMLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_burn->setDefault(true);
    m_burn->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addStretch(1);
    layout->addWidget(buttons);
    resize(420, 180);
}

void LMBurnSetupDialog::lookForDrives()
{
    m_status->setText(LMLocalizedString(QStringLiteral("Looking for burners…")));
    m_list->setEnabled(false);
    LMDiscBurner::listDrives(this, [this](const QList<LMDiscBurner::Drive> &drives) { setDrives(drives); });
}

void LMBurnSetupDialog::setDrives(const QList<LMDiscBurner::Drive> &drives)
{
    m_searched = true;
    m_drives = drives;
    m_list->clear();
    for (const LMDiscBurner::Drive &drive : drives)
        m_list->addItem(drive.name, drive.device);
    m_list->setEnabled(!drives.isEmpty());
    m_burn->setEnabled(!drives.isEmpty());
    m_status->setText(drives.isEmpty()
                          ? LMLocalizedString(QStringLiteral("No disc burner was found. Connect a burner and try again."))
                          : QString());
    emit drivesListed();
}

QString LMBurnSetupDialog::selectedDevice() const
{
    return m_list->currentData().toString();
}
