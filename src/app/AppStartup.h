#pragma once

#include <QString>
#include <QStringList>

namespace AppStartup {

// What the command line asks for. Options come first; "--" ends them, and
// every other argument is a document, made absolute against folder.
struct Arguments
{
    bool help = false;
    bool version = false;
    // The first argument that looks like an option but is none of ours.
    QString unknownOption;
    QStringList documents;
};
Arguments parseArguments(const QStringList &arguments, const QString &folder);
// The text of --help (and of a refused option).
QString usageText();

// Creates the settings store, which registers the default settings, builds
// the bundle dictionary and answers the helper classes' configuration
// questions from then on; then applies the log settings and keeps them
// applied when they change. Main thread, once, after the application object.
void startPreferences();
// Applies the user's log level and log file switch to the shared logger.
void applyLogSettings();
// Connects the services that lower layers reach through seams: the picture
// sources, the client restart, and Qt's own warnings into the log.
// Main thread, once, before the application controller is made.
void registerServices();
// Has the protocol controller build the lab protocol of the edition's kind (part of registerServices).
void registerLabProtocols();
// Qt's own texts (standard buttons, file dialogs, text field menus) in the
// interface language. Main thread, once the settings store exists.
void installQtTranslations();
} // namespace AppStartup
