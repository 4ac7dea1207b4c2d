#include "FuzzSupport.h"

#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "designview/BRDPasteboard.h"
#include "designview/BRDView.h"
#include "helpers/LMAlertPresenter.h"
#include "platform/PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace {
// Every question is answered with its default button, as a customer who agrees to all.
class AgreeingPresenter : public LMAlertPresenter
{
public:
    LMAlertButton run(const LMAlert &) override { return LMAlertButton::Default; }
};

// A side of 200 × 100 mm with a filled frame, an empty frame and a label.
const QByteArray kDesign = R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100" tag="4">
<picture_def client_h_center="40" client_v_center="40" client_h_size="60" client_v_size="60"><photo_def client_h_center="30" client_v_center="30" client_h_size="60" client_v_size="60"><file filename="/nonexistent/a.jpg"/></photo_def></picture_def>
<picture_def client_h_center="120" client_v_center="40" client_h_size="40" client_v_size="40"/>
<label_def client_h_center="160" client_v_center="80" client_h_size="60" client_v_size="20"><font name="DejaVu Sans" size="12" alignment="3" style="0" color="$000000"/><text><paragraph value="Label"/></text></label_def>
</print_def></page_def>)";

// Picture lists longer than this only repeat what shorter ones reach.
constexpr qsizetype kMostPictures = 64;

// Files no picture reader may open or read whole, which seeds name: a named
// pipe, a link to an endless device and a folder, each named as a picture.
const char kSpecialFiles[] = "/tmp/lumaro-fuzz-shapes";

void makeSpecialFiles()
{
    const QString folder = QString::fromLatin1(kSpecialFiles);
    QDir().mkpath(folder + QStringLiteral("/folder.jpg"));
    ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.jpg")).constData(), 0600);
    QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.jpg"));
}

QMimeData *pasteboardWith(const QString &type, const QVariant &value)
{
    auto *data = new QMimeData;
    designpasteboard::setPropertyList(*data, type, value);
    return data;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUpEnvironment();
    static QApplication app(*argc, *argv);
    static AgreeingPresenter presenter;
    LMAlertPresenter::setShared(&presenter);
    makeSpecialFiles();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QVariant> value = PropertyList::fromData(fuzzsupport::bytes(data, size));
    if (!value)
        return 0;
    static BRDView *view = [] {
        auto *made = new BRDView;
        made->resize(400, 200);
        made->setUseQuillet(false);
        return made;
    }();
    const BRDElementPtr root = BRDXMLReader::elementWithXMLData(kDesign, nullptr);
    if (!root)
        std::abort();
    view->setRootElement(root);
    const BRDElementPtr side = root->childAtIndex(0);
    const BRDElementList children = side->children();
    const BRDElementPtr targets[] = {side, children.value(0), children.value(2)};

    // Element data, as pasted onto a side, a frame and a label.
    std::unique_ptr<QMimeData> element(pasteboardWith(designpasteboard::ElementType, *value));
    for (const BRDElementPtr &target : targets) {
        view->selectElement(target);
        view->createNewElementFromData(*value, QPointF(10, 10), {}, false);
        view->selectElement(target);
        view->BR_addDataFromPasteboard(element.get(), target, {}, {});
    }
    // Picture lists: paths and picture items, into photos and onto the side.
    QVariantList pictures = value->typeId() == QMetaType::QVariantList ? value->toList() : QVariantList{*value};
    pictures = pictures.mid(0, kMostPictures);
    view->addImages(pictures, children.value(0));
    view->addImages(pictures, side, QPointF(5, 5), {}, false);
    // A list of names as any program may put it on the clipboard or into a
    // drag: under the picture type, and as a file list of the same names.
    if (const std::optional<QStringList> names = designpasteboard::stringList(*value)) {
        std::unique_ptr<QMimeData> listed(pasteboardWith(designpasteboard::PictureType, *value));
        auto files = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &name : *names)
            urls << QUrl::fromLocalFile(name);
        files->setUrls(urls);
        for (const QMimeData *pasteboard : {listed.get(), files.get()}) {
            view->selectElement(side);
            view->BR_addDataFromPasteboard(pasteboard, side, {}, {});
        }
    }
    // The exchange and effect dictionaries.
    view->selectElement(children.value(1));
    std::unique_ptr<QMimeData> exchange(pasteboardWith(designpasteboard::ExchangeType, *value));
    view->LM_exchangeElementContentFromPasteboard(exchange.get(), {}, {});
    std::unique_ptr<QMimeData> effect(pasteboardWith(designpasteboard::EffectType, *value));
    view->LM_applyEffectFromPasteboard(effect.get(), {}, {});
    // The styled text of a label.
    if (auto label = std::dynamic_pointer_cast<BRDTextElement>(children.value(2)))
        designpasteboard::applyTextDictionary(*label, *value);
    view->setRootElement(nullptr);
    return 0;
}
