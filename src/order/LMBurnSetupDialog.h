#pragma once

#include <QDialog>
#include <QList>

#include "order/LMDiscBurner.h"

class QComboBox;
class QLabel;
class QPushButton;

// Asks which burner to use, as a sheet on the order window. The drives are
// looked for in the background; an image file is offered beside them, and
// is the choice when there is no drive.
// Main thread only.
class LMBurnSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LMBurnSetupDialog(QWidget *parent = nullptr);

    // Starts looking for the drives; shown at once.
    void lookForDrives();
    // Shows the drives found (tests set them directly).
    void setDrives(const QList<LMDiscBurner::Drive> &drives);
    // A drive's device, or "stdio:" and the image file's path.
    QString selectedDevice() const;
    bool imageFileChosen() const;
    // Where the image file goes (chosen with Choose…; tests set it).
    void setImagePath(const QString &path);
    QString imagePath() const { return m_imagePath; }
    QPushButton *chooseImageButton() const { return m_chooseImage; }
    bool foundNoDrive() const { return m_searched && m_drives.isEmpty(); }

    QComboBox *driveList() const { return m_list; }
    QLabel *status() const { return m_status; }
    QPushButton *burnButton() const { return m_burn; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void drivesListed();

private:
    void showImageFile();
    void chooseImageFile();

    QList<LMDiscBurner::Drive> m_drives;
    QString m_imagePath;
    QLabel *m_imageFile;
    QPushButton *m_chooseImage;
    QComboBox *m_list;
    QLabel *m_status;
    QPushButton *m_burn;
    QPushButton *m_cancel;
    bool m_searched = false;
};
