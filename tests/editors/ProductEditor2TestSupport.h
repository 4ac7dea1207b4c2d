#pragma once

#include <QVBoxLayout>

#include "editors/LMProductEditor.h"
#include "editors/LMProductEditorHost.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Error.h"

#include "editors/ProductEditorTestSupport.h"

namespace producteditor2test {

// The main window's part the second product editor uses: a centre and a
// right pane, the way back and a scripted save panel.
class FakeEditorHost : public LMProductEditorHost
{
public:
    FakeEditorHost()
    {
        auto *layout = new QHBoxLayout(&window);
        centre = pane(QStringLiteral("centre"));
        right = pane(QStringLiteral("right"));
        layout->addWidget(centre, 3);
        layout->addWidget(right, 1);
        window.resize(1000, 640);
    }
    QWidget *mainWindowWidget() const override { return const_cast<QWidget *>(&window); }
    QWidget *mainCenterView() const override { return centre; }
    QWidget *mainRightView() const override { return right; }
    bool revertPhotoBookDesignerViews() override
    {
        ++reverts;
        return true;
    }
    std::optional<QString> runProductBookSavePanel() override
    {
        ++panels;
        return savePath;
    }
    void presentBookError(const Error &error) override { errors << error.localizedDescription(); }

    QWidget window;
    QWidget *centre = nullptr;
    QWidget *right = nullptr;
    std::optional<QString> savePath;
    int panels = 0;
    int reverts = 0;
    QStringList errors;

private:
    QWidget *pane(const QString &name)
    {
        auto *widget = new QWidget(&window);
        widget->setObjectName(name);
        new QVBoxLayout(widget);
        widget->layout()->setContentsMargins(0, 0, 0, 0);
        return widget;
    }
};

// A design whose top element is one page with one side.
inline BRProductDesignPtr onePageDesign()
{
    const QString xml = QStringLiteral("<page_def client_h_center=\"50\" client_v_center=\"35\" client_h_size=\"100\" "
                                       "client_v_size=\"70\">")
        + producteditortest::side() + QStringLiteral("</page_def>");
    const XMLTreePtr document = XMLTree::treeWithData(xml.toUtf8());
    return BRProductDesign::designWithXML(document);
}

// A private edition with a catalogue of a thirteen-sided desk calendar in
// three start months, a card in two sizes ("Large" by default) and a
// one-page poster, and the editor over it in a window with its two panes.
class Fixture
{
public:
    Fixture()
    {
        const BRProductPtr catalogue = printstest::node(nullptr, QStringLiteral("root"));
        const BRProductPtr calendars = printstest::group(catalogue, QStringLiteral("Calendars"));
        desk = producteditortest::family(calendars, QStringLiteral("Desk"),
                                         {QStringLiteral("1-2027"), QStringLiteral("4-2027"), QStringLiteral("7-2027")},
                                         13, {{QStringLiteral("name"), QStringLiteral("Start month:")}});
        const BRProductPtr gifts = printstest::group(catalogue, QStringLiteral("PhotoCards"));
        card = producteditortest::family(gifts, QStringLiteral("Card"), {QStringLiteral("Small"), QStringLiteral("Large")},
                                         2, {{QStringLiteral("defchild"), QStringLiteral("Large")},
                                             {QStringLiteral("name"), QStringLiteral("Size:")}});
        poster = printstest::node(gifts, QStringLiteral("Poster"));
        printstest::node(poster, QStringLiteral("Only"))->adoptDesign(onePageDesign());
        LMProductModel::sharedModel()->setRootProduct(catalogue);
        editor = std::make_unique<LMProductEditor>();
        editor->setHost(&host);
        editor->awakeFromNib();
        host.window.show();
    }
    ~Fixture() { editor.reset(); }

    // Opens the product and waits for its editing views.
    bool open(const BRProductPtr &product)
    {
        editor->activateForProduct(product);
        return QTest::qWaitFor([this] { return !editor->isLoading(); }, 10000);
    }
    BRProductPtr leaf(const BRProductPtr &family, int index) const { return family->children().at(index); }

    printstest::PrintsEdition edition;
    ScriptedAlertPresenter alerts;
    FakeEditorHost host;
    BRProductPtr desk, card, poster;
    std::unique_ptr<LMProductEditor> editor;
};

} // namespace producteditor2test
