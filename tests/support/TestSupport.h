#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// A small disk of its own, to be filled to the last byte: a tmpfs mounted on
// a temporary folder while it lives. Mounting needs the right to (root in the
// test's own mount namespace); without it path() is empty and why() says why.
class FullDisk
{
public:
    FullDisk();
    ~FullDisk();
    QString path() const { return m_mounted ? m_dir.path() : QString(); }
    // Writes a file until the disk has no room left.
    bool fill();
    QString why() const { return m_why; }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

// A private HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME for one test, removed
// afterwards, with the shared settings forgotten so they are re-read there.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.path() + QStringLiteral("/config"); }
    QString cachePath() const { return m_dir.path() + QStringLiteral("/cache"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig, m_oldCache;
};

// Sends everything written to standard error (the console the logger writes
// to) into a file for as long as it lives; text() ends the capture.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    QString text();

private:
    void restore();
    QTemporaryFile m_file;
    int m_saved = -1;
};

namespace testsupport {
// How long a test waits for a lab exchange that only a stop, an abort or a
// quit can end before the exchange's own time-out (the program's 120 s
// without a byte moving): long beside anything load adds, short beside that
// time-out, so that ending within it shows the stop ended the exchange. It
// says nothing of how fast: a test asserts no speed.
constexpr int StoppedWithinMs = 30000;
// The folder of the test sources (fixtures live below it).
QString sourceDir();
QString fixturePath(const QString &relative);
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Copies the folder with everything inside it, making to and its sub-folders.
bool copyFolder(const QString &from, const QString &to);
// Input nested as deeply as a hostile file nests it: open repeated depth
// times, then inner, then close as often. Made at test time, so that the
// fixtures of stack exhaustion stay out of the source tree.
QByteArray nested(const QByteArray &open, const QByteArray &close, int depth, const QByteArray &inner = {});
// Keyed archives made at test time, for reference chains too long for a
// fixture: a reference to object uid, the class record of a class, and the
// archive (binary) of objects ("$null" is put first, so the first given is
// uid 1) whose "root" is rootUid.
QVariantMap keyedReference(qsizetype uid);
QVariantMap keyedClass(const QString &name);
QByteArray keyedArchive(const QVariantList &objects, qsizetype rootUid);
// The archive of length arrays, each holding the next.
QByteArray keyedChain(int length);
// A copy of the assembled KORB demo edition (built beside LUMARO_BUNDLE) in
// folder, its lab moved from the demo's address to labURL: the copy's path,
// or an empty string with the reason in why.
QString copyKORBDemoEdition(const QString &folder, const QString &labURL, QString *why);
// The demo's shop offers mail delivery only when asked to: the copy's own
// shop model gets it beside the free pickup, at what the fake lab charges
// under its "korb_mail" switch. False when the model could not be changed.
bool offerKORBMailDelivery(const QString &bundle);
// A lab whose price tiers start at one piece, as the fake lab serves them
// under its "tiers_from_one" switch: the KORB copy's own shop model with
// every tier at no pieces starting at one; false when it could not be changed.
bool startKORBTiersAtOnePiece(const QString &bundle);
// The same for the DODI demo: its transfer lists, with their first discount
// level written out from one piece, as the program's cached lists in
// cacheFolder; false when one could not be written.
bool cacheDODITiersFromOnePiece(const QString &bundle, const QString &cacheFolder);
// "path: secret" for every secret found in a file below folder (hidden files
// too); files, when given, counts the files read.
QStringList secretsInFiles(const QString &folder, const QStringList &secrets, int *files = nullptr);
// A picture of our own for screenshots: a sky, a sea and a sun, in a colour
// of its own, saved as a JPEG (its folder made).
bool writeScenePicture(const QString &path, int hue, const QSize &size = QSize(600, 400));
} // namespace testsupport
