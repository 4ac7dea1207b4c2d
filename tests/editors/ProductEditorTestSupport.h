#pragma once

#include <QDate>

#include "designer/BRDTextElement.h"
#include "editors/ProductDisplay.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProductDesign.h"
#include "prints/PrintsTestSupport.h"

namespace producteditortest {

// One printed side of 100 × 70 mm with a picture frame and a label.
inline QString side(const QString &label = QStringLiteral("Hello"), int maxLength = -1)
{
    const QString limit = maxLength == -1 ? QString() : QStringLiteral(" max_length=\"%1\"").arg(maxLength);
    return QStringLiteral("<print_def client_h_center=\"50\" client_v_center=\"35\" client_h_size=\"100\" "
                          "client_v_size=\"70\" tag=\"1\"><picture_def client_h_center=\"50\" client_v_center=\"30\" "
                          "client_h_size=\"90\" client_v_size=\"50\"/><label_def client_h_center=\"50\" "
                          "client_v_center=\"62\" client_h_size=\"90\" client_v_size=\"8\" font=\"Sans\" size=\"10\"%1>%2"
                          "</label_def></print_def>")
        .arg(limit, label);
}

// A design of that many pages, each a page holding one side.
inline BRProductDesignPtr design(int pages, const QString &label = QStringLiteral("Hello"), int maxLength = -1)
{
    QString xml = QStringLiteral("<conf client_h_size=\"100\" client_v_size=\"70\">");
    for (int i = 0; i < pages; ++i)
        xml += QStringLiteral("<page_def client_h_center=\"50\" client_v_center=\"35\" client_h_size=\"100\" "
                              "client_v_size=\"70\">")
            + side(label, maxLength) + QStringLiteral("</page_def>");
    xml += QStringLiteral("</conf>");
    const XMLTreePtr document = XMLTree::treeWithData(xml.toUtf8());
    return BRProductDesign::designWithXML(document ? document->childAtIndex(0) : nullptr);
}

// The labels of a design in tree order.
inline QList<std::shared_ptr<BRDTextElement>> labelsOf(const BRDElementPtr &design)
{
    QList<std::shared_ptr<BRDTextElement>> labels;
    for (const BRDElementPtr &element : design->childrenWithType(BRDElement::LabelType, true))
        labels << std::dynamic_pointer_cast<BRDTextElement>(element);
    return labels;
}

inline BRProductPtr family(const BRProductPtr &group, const QString &id, const QStringList &variants, int pages,
                           QVariantMap attributes = {}, int maxLength = -1)
{
    const BRProductPtr root = printstest::node(group, id, attributes, {{QStringLiteral("image"), QString()}});
    for (const QString &variant : variants) {
        const BRProductPtr leaf = printstest::node(root, variant);
        leaf->adoptDesign(design(pages, QStringLiteral("Hello"), maxLength));
        printstest::price(leaf, 4.5f);
    }
    return root;
}

// The list host that also serves the product editor's way up.
class FakeProductHost : public printstest::FakeListHost, public ProductDisplayHost
{
public:
    void showPhotoBookDesignerWithImages(const QVariantList &images) override
    {
        calls << QStringLiteral("book designer with %1").arg(images.size());
    }
};

// A private edition with a catalogue of calendars (the start-month family
// "Months", a one-page and a two-page calendar) and gifts (a two-variant
// card and a card whose label takes no text), the product editor over it in
// a window with a right and a centre pane, and scripted alerts.
class Fixture
{
public:
    explicit Fixture(const QVariantMap &infoKeys = {})
        : edition(infoKeys)
    {
        const BRProductPtr catalogue = printstest::node(nullptr, QStringLiteral("root"));
        calendars = printstest::group(catalogue, QStringLiteral("Calendars"));
        months = family(calendars, QStringLiteral("Months"),
                        {QStringLiteral("7-2009"), QStringLiteral("1-2010"), QStringLiteral("1-2009")}, 13);
        onePage = family(calendars, QStringLiteral("OnePage"), {QStringLiteral("1-2009")}, 1);
        twoPage = family(calendars, QStringLiteral("TwoPage"), {QStringLiteral("1-2009")}, 2);
        gifts = printstest::group(catalogue, QStringLiteral("PhotoCards"));
        card = family(gifts, QStringLiteral("Card"), {QStringLiteral("Small"), QStringLiteral("Large")}, 1,
                      {{QStringLiteral("defchild"), QStringLiteral("Large")}});
        fixedCard = family(gifts, QStringLiteral("FixedCard"), {QStringLiteral("Only")}, 1, {}, 0);
        LMProductModel::sharedModel()->setRootProduct(catalogue);
        ProductDisplay::setTodayForTests(QDate(2009, 3, 15));
        display = std::make_unique<ProductDisplay>();
        display->setAppController(&host);
        display->setProductDisplayHost(&host);
        display->awakeFromNib();
        host.window.show();
    }
    ~Fixture()
    {
        display.reset();
        ProductDisplay::setTodayForTests(std::nullopt);
    }

    // Shows the category's list with the row of the family selected.
    void selectRow(const QString &category, const BRProductPtr &familyRoot)
    {
        display->setProductCategoryIdentifier(category);
        const int row = int(display->productList().indexOf(familyRoot));
        display->tableView()->selectionModel()->setCurrentIndex(display->tableView()->model()->index(row, 0),
                                                               QItemSelectionModel::ClearAndSelect);
    }
    void open(const QString &category, const BRProductPtr &familyRoot)
    {
        selectRow(category, familyRoot);
        display->showDetailView();
    }
    QString picture(const QString &name) const
    {
        return printstest::scenicPicture(edition.path(), name, QSize(1200, 800), QColor(80, 120, 200));
    }

    printstest::PrintsEdition edition;
    ScriptedAlertPresenter alerts;
    FakeProductHost host;
    BRProductPtr calendars, months, onePage, twoPage, gifts, card, fixedCard;
    std::unique_ptr<ProductDisplay> display;
};

} // namespace producteditortest
