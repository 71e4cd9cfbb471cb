#pragma once

#include <QAudioFormat>
#include <QIODevice>

#include <array>

namespace zentrova {

class RenderContext;

// The endless stream a pulling audio sink reads: every read renders the next frames of the
// context in the sink's format. Runs on the audio thread and never allocates.
class RenderDevice final : public QIODevice {
    Q_OBJECT
public:
    RenderDevice(RenderContext &context, const QAudioFormat &format, QObject *parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static constexpr int kChunkFrames = 1024;

    RenderContext &m_context;
    QAudioFormat m_format;
    int m_bytesPerFrame;
    std::array<float, kChunkFrames> m_scratch{};
};

} // namespace zentrova
