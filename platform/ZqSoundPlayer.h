#pragma once

#include <QString>

#include <memory>

// Plays one short sound file, such as the click sound.
class ZqSoundPlayer {
public:
    virtual ~ZqSoundPlayer() = default;
    // Remembers the file; the empty text unloads.
    virtual void load(const QString& file) = 0;
    virtual QString loadedFile() const = 0;
    // Starts the sound from its beginning; false when nothing can be played.
    virtual bool play() = 0;
};

// GStreamer playbin on the file, on a thread of its own: opening the file
// and stopping a sound that still plays both wait for its drive, and a drive
// that does not answer must not hold the caller (the window). play() is
// false only without a file; a file that turns out missing plays nothing.
// While the thread waits for a drive, only the newest sound asked for waits
// behind it.
class ZqGstSoundPlayer : public ZqSoundPlayer {
public:
    ZqGstSoundPlayer();
    ~ZqGstSoundPlayer() override;

    void load(const QString& file) override;
    QString loadedFile() const override { return m_file; }
    bool play() override;

private:
    struct Shared;
    QString m_file;
    std::shared_ptr<Shared> m_shared;
};
