#pragma once

#include <QHash>
#include <QString>

#include <memory>

class LMMediaSounds;

// Plays the capture sheet's short sounds ("Morse", "Glass", "shutterOpen") by
// name. Main thread only.
class LMSoundPlayer
{
public:
    virtual ~LMSoundPlayer() = default;
    virtual void playSound(const QString &name) = 0;
};

// The sounds as WAV files of the bundle's resources, through the default
// audio output; silent when the system has none.
class LMQtSoundPlayer : public LMSoundPlayer
{
public:
    LMQtSoundPlayer();
    ~LMQtSoundPlayer() override;
    void playSound(const QString &name) override;

private:
    std::unique_ptr<LMMediaSounds> m_sounds;
    QHash<QString, QString> m_paths;
};
