#pragma once

#include <QString>
#include <QVariant>

class Error;
class LMOrderHost;
class QWidget;

// The cart panel and the shared cart as the main window drives them.
// Main thread only.
class ShoppingCartDisplayInterface
{
public:
    virtual ~ShoppingCartDisplayInterface() = default;

    // Replaces the main view in the cart screen.
    virtual QWidget *cartView() = 0;
    virtual QWidget *listView() = 0;
    virtual void reloadData() = 0;
    virtual void setKeyViewForAfterLast(QWidget *view) = 0;
    virtual bool loadCartAtPath(const QString &path, Error *error) = 0;
    virtual bool saveShoppingCartWithError(Error *error) = 0;
    virtual bool saveShoppingCartAtPath(const QString &path, Error *error) = 0;
    // A row's count change; answers the count in force afterwards.
    virtual int productAtIndexChangedCountTo(int index, int count) { Q_UNUSED(index); return count; }
    // The application controller, once its windows are loaded; the panel then sets itself up.
    virtual void setOrderHost(LMOrderHost *host) { Q_UNUSED(host); }
    // Hands the Preferences window to the order wizard (its account sheets).
    virtual void setPreferenceController(QObject *controller) { Q_UNUSED(controller); }

    // The shared cart.
    virtual bool cartIsModified() const = 0;
    virtual QString cartFilePath() const = 0;
    virtual void removeItem(const QVariant &cartItem) = 0;
    // An order is being prepared or sent to the lab (or burned) right now.
    virtual bool isSendingOrder() const { return false; }
};
