#include "renderdevice.h"

#include "pcmformat.h"
#include "rendercontext.h"

#include <algorithm>

namespace zentrova {

RenderDevice::RenderDevice(RenderContext &context, const QAudioFormat &format, QObject *parent)
    : QIODevice(parent)
    , m_context(context)
    , m_format(format)
    , m_bytesPerFrame(pcm::bytesPerFrame(format)) {}

qint64 RenderDevice::bytesAvailable() const {
    // Always a full second ahead: the stream never runs dry.
    return qint64(m_bytesPerFrame) * m_format.sampleRate() + QIODevice::bytesAvailable();
}

qint64 RenderDevice::readData(char *data, qint64 maxSize) {
    if (m_bytesPerFrame <= 0)
        return 0;
    const qint64 frames = maxSize / m_bytesPerFrame;
    qint64 done = 0;
    while (done < frames) {
        const int chunk = int(std::min<qint64>(kChunkFrames, frames - done));
        m_context.render(m_scratch.data(), chunk);
        pcm::writeFrames(m_scratch.data(), chunk, m_format, data + done * m_bytesPerFrame);
        done += chunk;
    }
    return done * m_bytesPerFrame;
}

} // namespace zentrova
