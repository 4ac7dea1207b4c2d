/*
 * Lays out the store search, the list of stores found and the chosen store's address, with an
 * error line below. The page runs no search itself: its owner reacts to the button and the list,
 * fills in the results and calls setSearching around the request. It starts in the state of an
 * empty result, with next disabled.
 */
#include "order/LMPickupStorePage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LMPickupStorePage::LMPickupStorePage(QWidget *parent)
    : LMOrderPage(QStringLiteral("Pickup Store"), QStringLiteral("Find the store where you will collect your order."),
                  parent)
{
    QFormLayout *form = addForm();
    auto *searchRow = new QHBoxLayout;
    m_searchType = new QComboBox(this);
    // The search type is stored as item data, so searchTypeTag depends neither on the translated
    // text nor on the position.
    m_searchType->addItem(localized(QStringLiteral("City")), int(ByCity));
    m_searchType->addItem(localized(QStringLiteral("Postal code")), int(ByPostalCode));
    m_search = new QLineEdit(this);
    m_find = new QPushButton(localized(QStringLiteral("Find")), this);
    searchRow->addWidget(m_searchType);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_find);
    form->addRow(localized(QStringLiteral("Search by:")), searchRow);
    m_results = new QComboBox(this);
    form->addRow(localized(QStringLiteral("Store:")), m_results);
    m_address = plainLabel(this);
    m_address->setWordWrap(true);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), m_address);
    m_error = plainLabel(this);
    content()->addWidget(m_error);
    content()->addStretch(1);
    showNoResult();
}

int LMPickupStorePage::searchTypeTag() const
{
    return m_searchType->currentData().toInt();
}

// Ending a search enables the result list and next whatever was found. After a search without a
// hit, showNoResult therefore has to come after setSearching(false), or "No result" could be
// chosen.
void LMPickupStorePage::setSearching(bool searching)
{
    setSpinning(searching);
    for (QWidget *control : {static_cast<QWidget *>(m_find), static_cast<QWidget *>(nextButton()),
                             static_cast<QWidget *>(backButton()), static_cast<QWidget *>(m_results),
                             static_cast<QWidget *>(m_search), static_cast<QWidget *>(m_searchType)})
        control->setEnabled(!searching);
}

// The list is emptied first, so stores of an earlier search go and repeated calls leave one item.
void LMPickupStorePage::showNoResult()
{
    m_results->clear();
    m_results->addItem(localized(QStringLiteral("No result")));
    m_results->setEnabled(false);
    nextButton()->setEnabled(false);
}
