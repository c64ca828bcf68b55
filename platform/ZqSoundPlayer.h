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

// GStreamer playbin on the file.
class ZqGstSoundPlayer : public ZqSoundPlayer {
public:
    ZqGstSoundPlayer();
    ~ZqGstSoundPlayer() override;

    void load(const QString& file) override;
    QString loadedFile() const override { return m_file; }
    bool play() override;

private:
    struct Pipeline;
    QString m_file;
    std::unique_ptr<Pipeline> m_pipeline;
};
