#pragma once

#include "order/LMOrderPage.h"

#include "order/LMAddressRules.h"

class QComboBox;
class QLineEdit;

// The wizard's address page: the postal address with a country list and,
// for countries that have them, a list of states or provinces. The state
// field holds the chosen state's code while the list is shown.
class LMAddressPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMAddressPage(QWidget *parent = nullptr);

    QLineEdit *company() const { return m_company; }
    QLineEdit *firstname() const { return m_firstname; }
    QLineEdit *lastname() const { return m_lastname; }
    QLineEdit *street() const { return m_street; }
    QLineEdit *zip() const { return m_zip; }
    QLineEdit *city() const { return m_city; }
    QLineEdit *state() const { return m_state; }
    QComboBox *statePopUp() const { return m_statePopUp; }
    QComboBox *country() const { return m_country; }
    QPushButton *addressBookButton() const { return m_addressBook; }

    // Shows the state list (filled with code -> name, by name) or the text field.
    void showStates(const QVariantMap &subdivisions);
    bool showsStateList() const;
    // Selects the country item of that title or code; false when there is none.
    bool selectCountryTitled(const QString &title);
    bool selectCountryCode(const QString &code);
    bool selectStateCode(const QString &code);
    // Leaves the state list with no state chosen, so that none is guessed.
    void clearStateChoice();

    LMAddressRules::Address address() const;
    // Says what is wrong with field below the form and puts the cursor
    // there; Field::None takes the message away.
    void showWrongField(LMAddressRules::Field field);
    QLabel *errorField() const { return m_error; }
    // Sets the text fields (not the country).
    void setAddressFields(const LMAddressRules::Address &address);

private:
    QLineEdit *m_company, *m_firstname, *m_lastname, *m_street, *m_zip, *m_city, *m_state;
    QComboBox *m_statePopUp;
    QComboBox *m_country;
    QPushButton *m_addressBook;
    QLabel *m_stateLabel;
    QLabel *m_error;
};
