// The disc burner over a stand-in program (drives, space, status lines, a
// failing medium, a hang) and the real one writing an image file that is
// read back; the volume name; the setup sheet without a burner.
#include <QtTest>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

#include "core/BRPreferences.h"
#include "model/cart/CartTestSupport.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMDiscBurner.h"
#include "support/TestSupport.h"

namespace {

QString discBurnerStub()
{
    return QString::fromLocal8Bit(qgetenv("LUMARO_TEST_SOURCE_DIR")) + "/fixtures/order/burner-stub.sh";
}

} // namespace

class tst_LMDiscBurner : public QObject
{
    Q_OBJECT
private slots:
    void volumeName_data();
    void volumeName();
    void statusLineFraction_data();
    void statusLineFraction();
    void capacity_data();
    void capacity();
    void burnerStandIn_data();
    void burnerStandIn();
    void hangingBurnIsKilledAfterTheAbort();
    void abortedBurnLeavesNoImage();
    void realBurnToAnImageReadsBack();
    void realBurnThatFailsSaysWhy_data();
    void realBurnThatFailsSaysWhy();
    void setupWithoutBurnerSaysSo();
};

void tst_LMDiscBurner::volumeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::newRow("plain") << "LUMARO_ORDER" << "LUMARO_ORDER";
    // Letters go to upper case, while the blank and the hyphen each become an underscore.
    QTest::newRow("lower case and blanks") << "Lumaro Photo-Service" << "LUMARO_PHOTO_SERVICE";
    // The umlaut gives one underscore, not two: the replacement counts characters, not the two
    // bytes it takes in UTF-8.
    QTest::newRow("umlauts") << "Bücher" << "B_CHER";
    // An ISO 9660 volume identifier has room for 32 characters, so 40 letters lose their last
    // eight.
    QTest::newRow("cut to 32") << QString(40, u'a') << QString(32, u'A');
}

void tst_LMDiscBurner::volumeName()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    QCOMPARE(LMDiscBurner::volumeIDForName(name), id);
}

void tst_LMDiscBurner::statusLineFraction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("fraction");
    // The line holds three percentages: 25.0 for the writing, 100 for the fifo and 50 for the
    // buffer. The one for the writing counts, as 0.25.
    QTest::newRow("writing") << "xorriso : UPDATE : Writing:       250s   25.0%   fifo 100%  buf  50%" << 0.25;
    QTest::newRow("done") << "xorriso : UPDATE : Writing:      1664s  100.0%   fifo   0%  buf  50%" << 1.0;
    // -1 stands for "no progress known", which keeps such a line apart from a real 0.
    QTest::newRow("no fraction") << "xorriso : UPDATE : Closing track/session." << -1.0;
    QTest::newRow("fifo alone") << "xorriso : UPDATE : fifo 50%" << -1.0;
}

void tst_LMDiscBurner::statusLineFraction()
{
    QFETCH(QString, line);
    QFETCH(double, fraction);
    QCOMPARE(LMDiscBurner::fractionOfLine(line), fraction);
}

void tst_LMDiscBurner::capacity_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("space");
    QTest::addColumn<bool>("fits");
    // The comparison is strict: 500 blocks on a medium of 500 do not fit, and the next row shows
    // that one spare block is enough.
    QTest::newRow("need equal to space") << "Media current: CD-R\nMedia space  : 500s\nImage size   : 500s\n"
                                         << qint64(500) << qint64(500) << false;
    QTest::newRow("fits") << "Media current: CD-R\nMedia space  : 501s\nImage size   : 500s\n" << qint64(500)
                          << qint64(501) << true;
    // What a rewritable disc holds now can be overwritten, so its data blocks are added to the
    // free ones: 300 + 300 = 600, and the image of 500 fits although just 300 are free.
    QTest::newRow("rewritable counts its data")
        << "Media current: DVD-RW sequential recording\nMedia summary: 1 session, 300 data blocks, 600k data, 1m free\n"
           "Media space  : 300s\nImage size   : 500s\n"
        << qint64(500) << qint64(600) << true;
    // 4294967296 is 2 to the power of 32 and would wrap to 0 in a 32-bit number. Both sizes must
    // stay 64 bits wide from the parsing on.
    QTest::newRow("beyond 32 bits") << "Media current: BD-R\nMedia space  : 5000000000s\nImage size   : 4294967296s\n"
                                    << qint64(4294967296) << qint64(5000000000) << true;
    // Output without sizes leaves both values at -1, and unknown sizes must not count as fitting.
    QTest::newRow("nothing said") << "xorriso : FAILURE : no medium\n" << qint64(-1) << qint64(-1) << false;
}

void tst_LMDiscBurner::capacity()
{
    QFETCH(QString, output);
    QFETCH(qint64, need);
    QFETCH(qint64, space);
    QFETCH(bool, fits);
    const LMDiscBurner::Capacity capacity = LMDiscBurner::capacityOfOutput(output);
    QCOMPARE(capacity.need, need);
    QCOMPARE(capacity.space, space);
    QCOMPARE(capacity.fits(), fits);
}

void tst_LMDiscBurner::burnerStandIn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("errorKey");
    QTest::addColumn<QList<double>>("fractions");
    // The expected list has one entry per statusChanged signal. Lines without a percentage are
    // announced too, as -1, so a caller must be ready for -1 between real fractions.
    QTest::newRow("burns") << "ok" << true << "" << QList<double>{-1, 0.25, -1, -1};
    // The empty list says that the burn is refused before any status is announced.
    QTest::newRow("too small") << "small" << false << "notEnoughCapacityOnSelectedMedium" << QList<double>{};
    // The medium fails after 10 percent, so some progress has been shown by the time the error key
    // arrives.
    QTest::newRow("medium error") << "fail" << false << "discNotWritten" << QList<double>{0.1, -1};
}

void tst_LMDiscBurner::burnerStandIn()
{
    QFETCH(QString, mode);
    QFETCH(bool, success);
    QFETCH(QString, errorKey);
    QFETCH(QList<double>, fractions);
    carttest::CartEdition edition;
    BRPreferences::preferences()->setValue(discBurnerStub(), "LMBurnProgram");
    // The script learns its mode from the environment, so the variable has to be set before burn()
    // is called.
    qputenv("LUMARO_BURN_STUB", mode.toUtf8());
    LMDiscBurner burner;
    QSignalSpy status(&burner, &LMDiscBurner::statusChanged);
    QSignalSpy finished(&burner, &LMDiscBurner::finished);
    burner.burn("/dev/sr0", {QDir::tempPath(), "LUMARO_ORDER", "LUMARO_ORDER", "Lumaro"});
    // QSignalSpy::wait() counts signals that arrive while it runs. So finished has to come after
    // burn() has returned; sent from inside burn() it would let this wait time out.
    QVERIFY(finished.wait(10000));
    // The variable belongs to the whole test process, so it is taken back before another test
    // starts a program.
    qunsetenv("LUMARO_BURN_STUB");
    QCOMPARE(finished.first().at(0).toBool(), success);
    QCOMPARE(finished.first().at(1).toString(), errorKey);
    QList<double> seen;
    for (const QList<QVariant> &args : status)
        seen << args.at(0).toDouble();
    // Comparing whole lists checks the number and the order of the signals as well as their
    // values.
    QCOMPARE(seen, fractions);
}

void tst_LMDiscBurner::hangingBurnIsKilledAfterTheAbort()
{
    carttest::CartEdition edition;
    BRPreferences::preferences()->setValue(discBurnerStub(), "LMBurnProgram");
    // A short grace lets the forced end come well within the ten seconds waited for below.
    BRPreferences::preferences()->setValue(300, "LMBurnAbortGrace");
    qputenv("LUMARO_BURN_STUB", "hang");
    LMDiscBurner burner;
    QSignalSpy status(&burner, &LMDiscBurner::statusChanged);
    QSignalSpy finished(&burner, &LMDiscBurner::finished);
    burner.burn("/dev/sr0", {QDir::tempPath(), "A", "A", "Lumaro"});
    // The first status shows that the program is running, so the abort meets a burn under way and
    // not one still starting.
    QVERIFY(status.wait(10000));
    // For half a second nothing may finish by itself. This proves that the end seen below comes
    // from abort().
    QVERIFY(!finished.wait(500));
    burner.abort();
    QVERIFY(finished.wait(10000));
    qunsetenv("LUMARO_BURN_STUB");
    QCOMPARE(finished.first().at(0).toBool(), false);
}

// An image file half written is no disc: the name the customer chose stays
// free (or keeps the image it had), and nothing else is left beside it.
void tst_LMDiscBurner::abortedBurnLeavesNoImage()
{
    carttest::CartEdition edition;
    BRPreferences::preferences()->setValue(discBurnerStub(), "LMBurnProgram");
    BRPreferences::preferences()->setValue(300, "LMBurnAbortGrace");
    qputenv("LUMARO_BURN_STUB", "hang");
    QTemporaryDir work;
    const QString image = work.path() + "/disc.iso";
    LMDiscBurner burner;
    QSignalSpy status(&burner, &LMDiscBurner::statusChanged);
    QSignalSpy finished(&burner, &LMDiscBurner::finished);
    // The prefix "stdio:" is how xorriso addresses a plain file instead of a drive.
    burner.burn("stdio:" + image, {QDir::tempPath(), "A", "A", "Lumaro"});
    QVERIFY(status.wait(10000));
    burner.abort();
    QVERIFY(finished.wait(10000));
    qunsetenv("LUMARO_BURN_STUB");
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!QFileInfo::exists(image));
    // Hidden entries are listed too, so a temporary file with a leading dot would be noticed as
    // well.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void tst_LMDiscBurner::realBurnToAnImageReadsBack()
{
    if (QStandardPaths::findExecutable("xorriso").isEmpty())
        QSKIP("xorriso is not installed");
    carttest::CartEdition edition;
    QTemporaryDir work;
    const QString folder = work.path() + "/order";
    // The name has blanks and lower case letters, which plain ISO 9660 names do not allow. The
    // 70000 bytes take 35 blocks of 2048, so more than a single block has to come back intact.
    testsupport::writeFile(folder + "/00001_Foto mit langem Namen.jpg", QByteArray(70000, 'j'));
    testsupport::writeFile(folder + "/order.xml", "<order id=\"4711\"/>");
    const QString image = work.path() + "/disc.iso";
    LMDiscBurner burner;
    QSignalSpy finished(&burner, &LMDiscBurner::finished);
    burner.burn("stdio:" + image, {folder, LMDiscBurner::volumeIDForName("LUMARO_ORDER"), "LUMARO_ORDER", "Lumaro Photo Service"});
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    // The image holds the customer's order: theirs alone to read, and nothing beside it.
    QCOMPARE(QFile::permissions(image) & 0x0fff, QFile::ReadUser | QFile::WriteUser);
    // Subfolders are not listed, so the "order" folder that served as the source does not disturb
    // the comparison.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"disc.iso"});

    QProcess info;
    // Rock Ridge is switched off while reading, so the file names have to come from the Joliet
    // tree.
    info.start("xorriso", {"-indev", "stdio:" + image, "-rockridge", "off", "-joliet", "on", "-pvd_info"});
    QVERIFY(info.waitForFinished(30000));
    // Both channels are joined because xorriso spreads its text over standard output and standard
    // error.
    const QString pvd = QString::fromLocal8Bit(info.readAllStandardOutput() + info.readAllStandardError());
    QVERIFY2(pvd.contains(QRegularExpression("Volume Id\\s*:\\s*LUMARO_ORDER")), qPrintable(pvd));
    QVERIFY2(pvd.contains(QRegularExpression("Volume Set Id\\s*:\\s*LUMARO_ORDER")), qPrintable(pvd));
    QVERIFY2(pvd.contains(QRegularExpression("App Id\\s*:\\s*LUMARO PHOTO SERVICE", QRegularExpression::CaseInsensitiveOption)),
             qPrintable(pvd));
    const QString out = work.path() + "/out";
    QProcess extract;
    // xorriso refuses to copy from an image to the disk unless -osirrox is on.
    extract.start("xorriso", {"-osirrox", "on", "-indev", "stdio:" + image, "-rockridge", "off", "-joliet", "on",
                              "-extract", "/", out});
    QVERIFY(extract.waitForFinished(30000));
    QCOMPARE(testsupport::readFile(out + "/00001_Foto mit langem Namen.jpg"), QByteArray(70000, 'j'));
    QCOMPARE(testsupport::readFile(out + "/order.xml"), QByteArray("<order id=\"4711\"/>"));
}

void tst_LMDiscBurner::realBurnThatFailsSaysWhy_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("errorKey");
    // Written to until no space is left.
    QTest::newRow("full") << "stdio:/dev/full" << "discIsFull";
    // Opening the target fails here and in the next row, so both share a key, while /dev/full
    // opens and fails on writing.
    QTest::newRow("folder missing") << "stdio:/nonexistent-lumaro-folder/disc.iso" << "cannotWriteToDiscTarget";
    QTest::newRow("file system that takes no files") << "stdio:/proc/lumaro-disc.iso" << "cannotWriteToDiscTarget";
}

// A failed burn is not an aborted one: the customer learns what to change.
void tst_LMDiscBurner::realBurnThatFailsSaysWhy()
{
    QFETCH(QString, device);
    QFETCH(QString, errorKey);
    if (QStandardPaths::findExecutable("xorriso").isEmpty())
        QSKIP("xorriso is not installed");
    carttest::CartEdition edition;
    QTemporaryDir work;
    testsupport::writeFile(work.path() + "/order/order.xml", "<order id=\"4711\"/>");
    LMDiscBurner burner;
    QSignalSpy finished(&burner, &LMDiscBurner::finished);
    burner.burn(device, {work.path() + "/order", "LUMARO_ORDER", "LUMARO_ORDER", "Lumaro"});
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toString(), errorKey);
    // "stdio:" has six characters, so "stdio:/dev/full" is named "/dev/full" to the customer.
    QCOMPARE(LMDiscBurner::targetName(device), device.mid(6));
}

void tst_LMDiscBurner::setupWithoutBurnerSaysSo()
{
    carttest::CartEdition edition;
    LMBurnSetupDialog dialog;
    dialog.setDrives({});
    QVERIFY(dialog.foundNoDrive());
    QVERIFY(dialog.status()->text().contains("No disc burner was found"));
    // The image file is offered instead, under a name no file has yet.
    QVERIFY(dialog.imageFileChosen());
    QVERIFY(dialog.burnButton()->isEnabled());
    // The dialog is never shown, so isVisible() would be false for each of its widgets. isHidden()
    // tells whether the button was hidden on purpose.
    QVERIFY(!dialog.chooseImageButton()->isHidden());
    QVERIFY(dialog.selectedDevice().startsWith("stdio:"));
    QVERIFY(dialog.selectedDevice().endsWith(".iso"));
    QVERIFY(!QFileInfo::exists(dialog.imagePath()));
    QTemporaryDir dir;
    // This path is set before a drive turns up; the last comparison of the test checks that it
    // outlives the new drive list.
    dialog.setImagePath(dir.path() + "/order.iso");
    QCOMPARE(dialog.selectedDevice(), "stdio:" + dir.path() + "/order.iso");
    // With a drive, the drive comes first and the image file after it.
    dialog.setDrives({{"/dev/sr0", "DVD-RW"}});
    // One entry is the drive, the other the image file.
    QCOMPARE(dialog.driveList()->count(), 2);
    QCOMPARE(dialog.selectedDevice(), QString("/dev/sr0"));
    QVERIFY(dialog.chooseImageButton()->isHidden());
    QVERIFY(dialog.status()->text().isEmpty());
    dialog.driveList()->setCurrentIndex(1);
    QCOMPARE(dialog.selectedDevice(), "stdio:" + dir.path() + "/order.iso");
}

// The setup dialog is a widget and needs a QApplication, which this macro creates when Qt Widgets
// is in use.
QTEST_MAIN(tst_LMDiscBurner)
#include "tst_LMDiscBurner.moc"
