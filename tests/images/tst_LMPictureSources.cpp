#include "SourceTestSupport.h"

#include "images/BRImage.h"
#include "images/LMCameraConverter.h"
#include "images/LMCameraDetection.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMMountedDevices.h"
#include "images/LMPictureSources.h"
#include "images/LMSavedFoldersModel.h"

#include <QtTest>

using namespace sourcetests;

class tst_LMPictureSources : public QObject
{
    Q_OBJECT

private slots:
    void sourcesAreMadeByTheirClassNames()
    {
        SourceHome home;
        picturesources::registerPictureSources();
        const auto entry = [](const QString &className, bool enabled) {
            return QVariantMap{{"class", className}, {"enabled", enabled}};
        };
        const QList<LMImageProvider *> providers = LMImageProviderFactory::defaultFactory()->availableProviders(
            {entry("LMSavedFoldersModel", true), entry("LMCameraDetection", true), entry("LMiPhotoModel", false),
             entry("LMMountedDevices", true)},
            {});
        QCOMPARE(providers, (QList<LMImageProvider *>{LMSavedFoldersModel::provider(), LMCameraDetection::provider(),
                                                      LMMountedDevices::provider()}));
        // Camera pictures go to the camera converter.
        const std::shared_ptr<BRImage> image = BRImage::create("ica://12/34l");
        QCOMPARE(LMImageConverterFactory::converterForImage(image.get()),
                 static_cast<LMImageConverter *>(LMCameraConverter::converter()));
    }
};

QTEST_MAIN(tst_LMPictureSources)
#include "tst_LMPictureSources.moc"
