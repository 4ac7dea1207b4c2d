/*
 * Resolves a sound name to a bundled WAV path, remembers it and passes it to the media module,
 * doing nothing without a module or an output.
 */
#include "capture/LMSoundPlayer.h"

#include "capture/LMMedia.h"
#include "capture/media/LMMediaModule.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"

LMQtSoundPlayer::LMQtSoundPlayer()
{
    if (const LMMediaFunctions *media = lmmedia::functions())
        m_sounds.reset(media->openSounds());
}

LMQtSoundPlayer::~LMQtSoundPlayer() = default;

void LMQtSoundPlayer::playSound(const QString &name)
{
    if (!m_sounds || !m_sounds->hasOutput())
        return;
    auto path = m_paths.constFind(name);
    if (path == m_paths.constEnd()) {
        // An empty result is stored too, so a missing sound is looked up and logged once per name.
        path = m_paths.insert(name, Bundle::main().pathForResource(name, QStringLiteral("wav")));
        if (path->isEmpty())
            LMLogWarn("sound %@ not in bundle", name);
    }
    m_sounds->play(*path);
}
