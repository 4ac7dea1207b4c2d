/*
 * Readies the program around its main window: reads the command line, brings up the settings and
 * log, and hooks concrete services into the lower layers. Most of the work is registration, so the
 * small helpers at the top run later, when a setting changes, a lab protocol is needed or Qt
 * reports something. The log level is the shared thread: applyLogSettings() writes it to the
 * shared logger, and the Qt message handler reads it back for each message. parseArguments() and
 * usageText() stand apart, touching no shared state and leaving it to the caller to act on the
 * result.
 */
#include "app/AppStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSet>
#include <QTranslator>

#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "model/protocol/LMClientRestarter.h"
#include "model/protocol/LMProtocolController.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMLocale.h"
#include "core/LMRestart.h"
#include "images/LMPictureSources.h"
#include "platform/NotificationCenter.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/ZuvantKORBProtocol.h"
#include "renderer/BRRenderer.h"
#include "update/LMUpdateController.h"

namespace AppStartup {

namespace {
// Used while the settings hold no valid level. Levels compare as numbers: a message passes when
// its level is not above the logger's.
const int kDefaultLogLevel = 2;

// Keeps changes to unrelated settings from setting up the logger again.
bool isLogSetting(const QString &key)
{
    // No key: the settings were re-read as a whole.
    return key.isEmpty() || key == BRPrefsLogLevel || key == BRPrefsLogToFile;
}

// After an update the client starts again through the bundle's restart helper.
class RestartAfterUpdate : public LMClientRestarter
{
public:
    void restartClient() override { LMUpdateController::restartClient(); }
};

// Qt and the layers below the logger warn through Qt's message handler; those
// lines belong in our log (and its file) like every other.
void forwardQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    int level = LMLog::Debug;
    switch (type) {
    // Fatal messages are logged as errors; Qt itself ends the program once the handler returns.
    case QtFatalMsg:
    case QtCriticalMsg:
        level = LMLog::Error;
        break;
    case QtWarningMsg:
        level = LMLog::Warn;
        break;
    default:
        level = LMLog::Debug;
        break;
    }
    LMLog *logger = LMLog::sharedLogger();
    if (level <= logger->logLevel())
        logger->log(level, context.file, context.line, context.function ? context.function : "Qt", message);
}

// The lab protocol of the edition's kind; kinds without one get the neutral protocol.
std::unique_ptr<TMSProtocol> makeLabProtocol(LMProtocolController::ProtocolKind kind)
{
    switch (kind) {
    case LMProtocolController::ProtocolKind::DODI:
        return std::make_unique<DODIProtocol>();
    case LMProtocolController::ProtocolKind::KORB:
        return std::make_unique<KORBProtocol>();
    case LMProtocolController::ProtocolKind::ZuvantKORB:
        return std::make_unique<ZuvantKORBProtocol>();
    default:
        return nullptr;
    }
}

// Text needs its own reading, because QVariant::toBool() takes nearly every non-empty string as
// true, even "no". An unset value is not a string and comes out as off.
bool switchIsOn(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return extensions::boolValue(value.toString());
    return value.toBool();
}
} // namespace

void startPreferences()
{
    BRPreferences *preferences = BRPreferences::preferences();
    applyLogSettings();
    NotificationCenter::defaultCenter()->addObserver(
        QCoreApplication::instance(), BRPreferences::ChangedNotification,
        [](const Notification &note) {
            // A notification without the key yields an empty string here, which isLogSetting()
            // accepts as a full re-read.
            if (isLogSetting(note.userInfo.value(BRPreferences::ChangedKeyKey).toString()))
                applyLogSettings();
        },
        preferences);
}

void registerServices()
{
    // Only the address is handed over, so the object is static to outlive this call.
    static RestartAfterUpdate restarter;
    LMClientRestarter::setShared(&restarter);
    picturesources::registerPictureSources();
    registerLabProtocols();
    // Books record which program wrote them under the edition's long title.
    BRBook::setProductTitleProvider([] { return BRPreferences::preferences()->productTitleLong(); });
    BRRenderer::registerDesignServices();
    BRBookFileService::setShared(BRBookManager::defaultManager());
    qInstallMessageHandler(forwardQtMessage);
}

void registerLabProtocols()
{
    LMProtocolController::setProtocolFactory(makeLabProtocol);
}

void installQtTranslations()
{
    // "English" names the development localisation; others are language codes ("de", "de_AT").
    QString language = LMLocale::sharedLocale()->currentLocalization();
    // Qt's built-in texts are already English, so no catalogue is needed.
    if (language == QLatin1String("English"))
        return;
    // Keeps the bare language, as the file name is built from it: "de_AT" and "de-AT" both become
    // "de" and load "qtbase_de".
    language = language.section(u'_', 0, 0).section(u'-', 0, 0);
    // Installing a translator does not pass ownership, so the application object is its parent and
    // keeps it alive. If loading fails it is deleted, and Qt's texts stay English.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void applyLogSettings()
{
    BRPreferences *preferences = BRPreferences::preferences();
    const QVariant level = preferences->keyValue(BRPrefsLogLevel);
    LMLog *logger = LMLog::sharedLogger();
    // Only an unset level gets the default; a stored text that is no number converts to 0.
    logger->setLogLevel(level.isValid() ? level.toInt() : kDefaultLogLevel);
    logger->setLogToFile(switchIsOn(preferences->keyValue(BRPrefsLogToFile)));
}


namespace {
// The options Qt itself takes (and removes) for every program: those with a
// value and those without. Desktops and session managers pass them.
const QSet<QString> kQtOptionsWithValue{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("display"), QStringLiteral("geometry"), QStringLiteral("title"), QStringLiteral("name")};
// These never take the next argument, so in "-reverse a.pbf" the file is still a document.
const QSet<QString> kQtSwitches{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                QStringLiteral("dograb"), QStringLiteral("sync")};

// How many arguments a Qt option at i takes (itself and its value); 0 for none of Qt's.
int qtOptionLength(const QStringList &arguments, int i)
{
    // The caller has checked for the leading dash. One or two dashes are stripped, so "-style" and
    // "--style" are the same option.
    QString name = arguments.at(i);
    name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
    // With the value attached, "--style=fusion" is a single argument. A switch written with "=" is
    // not recognised and counts as 0.
    if (name.contains(u'='))
        return kQtOptionsWithValue.contains(name.section(u'=', 0, 0)) ? 1 : 0;
    if (kQtSwitches.contains(name))
        return 1;
    // "-style fusion" takes two; a trailing "-style" without a value takes one, so the count stays
    // inside the list.
    if (kQtOptionsWithValue.contains(name))
        return i + 1 < arguments.size() ? 2 : 1;
    return 0;
}
} // namespace

Arguments parseArguments(const QStringList &arguments, const QString &folder)
{
    Arguments result;
    bool options = true;
    // Argument 0 is the program itself. Options are recognised between documents too, until "--"
    // turns that off.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const int qtOption = options && argument.startsWith(u'-') ? qtOptionLength(arguments, i) : 0;
        if (qtOption > 0) {
            // The loop adds the last step itself: for "-style fusion a.pbf" at i = 1 the length is
            // 2, i becomes 2, and the next round reads a.pbf at 3.
            i += qtOption - 1;
        } else if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            result.help = true;
        } else if (options && (argument == QLatin1String("--version") || argument == QLatin1String("-v"))) {
            result.version = true;
        } else if (options && argument.startsWith(u'-') && argument.size() > 1) {
            // Only the first unknown option is kept, but reading goes on, so a later --help is
            // still noticed. A lone "-" is too short for this branch and becomes a document.
            if (result.unknownOption.isEmpty())
                result.unknownOption = argument;
        } else if (!argument.isEmpty()) {
            // Empty arguments were dropped above, as they would resolve to the folder itself. With
            // folder /home/a, "../b/x.pbf" becomes /home/b/x.pbf.
            result.documents << QDir::cleanPath(QDir(folder).absoluteFilePath(argument));
        }
    }
    return result;
}

QString usageText()
{
    return QStringLiteral("Usage: lumaro [OPTION]... [DOCUMENT]...\n"
                          "Orders prints, photo books and calendars from your photos.\n\n"
                          "  DOCUMENT       a photo book (.pbf, .tms_pb) or shopping cart (.vkt, .vktp) to open\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  show the version and exit\n");
}

} // namespace AppStartup
