#include "capture/LMSoundPlayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include "helpers/LMLog.h"
#include "platform/Bundle.h"

LMQtSoundPlayer::LMQtSoundPlayer() : m_hasOutput(!QMediaDevices::audioOutputs().isEmpty()) {}

LMQtSoundPlayer::~LMQtSoundPlayer()
{
    qDeleteAll(m_effects);
}

void LMQtSoundPlayer::playSound(const QString &name)
{
    if (!m_hasOutput)
        return;
    QSoundEffect *&effect = m_effects[name];
    if (!effect) {
        const QString path = Bundle::main().pathForResource(name, QStringLiteral("wav"));
        if (path.isEmpty())
            LMLogWarn("sound %@ not in bundle", name);
        effect = new QSoundEffect;
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
}
