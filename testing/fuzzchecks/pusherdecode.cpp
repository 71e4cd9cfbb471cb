#include "testing/fuzzchecks/fuzzcheck.h"

#include "common/jsontext.h"
#include "feed/pusherprotocol.h"

#include <QString>

namespace zentrova::fuzz {

// Any text as one frame from the broadcast server: decoding never fails hard, and whatever
// decodes keeps its event and channel when written out and read back.
void pusherDecode(const std::uint8_t *data, std::size_t size) {
    const QString frame = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const pusher::DecodeResult decoded = pusher::decodeFrame(frame);
    check(decoded.message.has_value() || !decoded.error.isEmpty(),
          "a frame that is no message says why");
    (void)parseJsonText(frame.toUtf8());
    if (!decoded.message)
        return;
    const pusher::Message &message = *decoded.message;
    const std::optional<int> code = pusher::errorCode(message.data);
    (void)pusher::reactionName(pusher::reactionForCode(code));

    const QString encoded = pusher::encodeMessage(message.event, message.data, message.channel);
    const pusher::DecodeResult again = pusher::decodeFrame(encoded);
    check(again.message.has_value(), "an encoded message decodes");
    check(again.message->event == message.event, "event survives a round trip");
    check(again.message->channel == message.channel, "channel survives a round trip");
}

} // namespace zentrova::fuzz
