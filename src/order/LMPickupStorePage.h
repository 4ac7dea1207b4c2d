#pragma once

#include "order/LMOrderPage.h"

class QComboBox;
class QLineEdit;

// The wizard's pickup store page: a search of the lab's stores by city or
// postal code, the stores found, and the chosen store's address.
class LMPickupStorePage : public LMOrderPage
{
    Q_OBJECT
public:
    // Tags of the search type list.
    enum SearchType { ByCity = 0, ByPostalCode = 1 };

    explicit LMPickupStorePage(QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QComboBox *searchType() const { return m_searchType; }
    QPushButton *findButton() const { return m_find; }
    QComboBox *resultList() const { return m_results; }
    QLabel *addressField() const { return m_address; }
    QLabel *errorField() const { return m_error; }

    int searchTypeTag() const;
    // While a search runs, nothing that could start another one is enabled.
    void setSearching(bool searching);
    // The single item "No result", disabled, with next disabled.
    void showNoResult();

private:
    QLineEdit *m_search;
    QComboBox *m_searchType;
    QPushButton *m_find;
    QComboBox *m_results;
    QLabel *m_address;
    QLabel *m_error;
};
