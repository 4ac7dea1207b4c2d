/*
 * Fills the provider factory with the picture sources and sets the camera converter. Each source
 * is registered under its class name with two functions, one returning its provider and one its
 * library path; the second is left empty for sources that give none here.
 */
#include "images/LMPictureSources.h"

#include "images/LMApertureModel.h"
#include "images/LMCameraConverter.h"
#include "images/LMCameraDetection.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMMountedDevices.h"
#include "images/LMPhotoboothProvider.h"
#include "images/LMSavedFoldersModel.h"
#include "images/LMiPhotoModel.h"

namespace picturesources {

void registerPictureSources()
{
    LMImageProviderFactory *factory = LMImageProviderFactory::defaultFactory();
    // The functions are handed over uncalled, so this code does not create the provider itself.
    factory->registerProviderClass(LMiPhotoModel::ClassName,
                                   {[] { return LMiPhotoModel::provider(); },
                                    [] { return LMiPhotoModel::provider()->libraryPath(); }});
    factory->registerProviderClass(LMApertureModel::ClassName,
                                   {[] { return LMApertureModel::provider(); },
                                    [] { return LMApertureModel::provider()->libraryPath(); }});
    factory->registerProviderClass(LMSavedFoldersModel::ClassName, {[] { return LMSavedFoldersModel::provider(); }, {}});
    // The path function is static here and needs no provider, while the two above ask theirs.
    factory->registerProviderClass(LMPhotoboothProvider::ClassName,
                                   {[] { return LMPhotoboothProvider::provider(); },
                                    [] { return LMPhotoboothProvider::libraryPath(); }});
    factory->registerProviderClass(LMMountedDevices::ClassName, {[] { return LMMountedDevices::provider(); }, {}});
    factory->registerProviderClass(LMCameraDetection::ClassName, {[] { return LMCameraDetection::provider(); }, {}});
    // Unlike the providers, the converter is fetched at once.
    LMImageConverterFactory::setCameraConverter(LMCameraConverter::converter());
}

} // namespace picturesources
