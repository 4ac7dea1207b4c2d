#pragma once

// Registers the picture source classes with the provider factory under their
// class names, and the camera converter with the converter factory. The
// application calls it once at start-up, on the main thread.
namespace picturesources {

void registerPictureSources();

} // namespace picturesources
