/*
 * Turns each fuzz input into two tokens and checks how they are encoded into request addresses.
 * For each token the encoded segment is scanned byte by byte and decoded back, then the same
 * segment serves as the expected value in the path built for each operation.
 */
#include "testing/fuzzchecks/fuzzcheck.h"

#include "core/requesturl.h"

#include <QByteArray>
#include <QString>

namespace zentrova::fuzz {

namespace {

bool allowedOctet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool upperHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void checkToken(const QString &token) {
    const QByteArray segment = requesturl::encodeSegment(token);
    for (qsizetype i = 0; i < segment.size(); ++i) {
        const char c = segment.at(i);
        if (c == '%') {
            // The length test comes first, so a segment ending in "%4" fails the check instead of
            // being read past its end.
            check(i + 2 < segment.size() && upperHex(segment.at(i + 1)) &&
                      upperHex(segment.at(i + 2)),
                  "every escape is % and two upper-case hex digits");
            i += 2;
        } else {
            check(allowedOctet(c), "only unreserved characters stay unescaped");
        }
    }
    // Compared as UTF-8 because a lone surrogate has no encoding of its own and is replaced on
    // conversion.
    check(QByteArray::fromPercentEncoding(segment) == token.toUtf8(),
          "decoding the segment gives the token back");

    for (const auto operation : {requesturl::Operation::Panel, requesturl::Operation::Tickets,
                                 requesturl::Operation::Stats}) {
        const std::optional<QUrl> url =
            requesturl::requestUrl(QStringLiteral("https://api.test/api/"), token, operation);
        // URL resolution drops dot segments, even when written as %2E, so the request would reach
        // another path.
        if (token == QLatin1String(".") || token == QLatin1String("..")) {
            check(!url, "a dot segment is never sent");
            continue;
        }
        check(url.has_value(), "every other token makes an address");
        // Fully encoded, so that an escaped slash stays visible: "a/b" must give
        // /api/panel/a%2Fb/stats for Stats.
        const QByteArray path = url->path(QUrl::FullyEncoded).toUtf8();
        const QByteArray tail = operation == requesturl::Operation::Panel ? QByteArray()
                                : operation == requesturl::Operation::Tickets
                                    ? QByteArrayLiteral("/tickets")
                                    : QByteArrayLiteral("/stats");
        check(path == QByteArrayLiteral("/api/panel/") + segment + tail,
              "the token is exactly one path segment on the wire");
        check(!url->hasQuery() && !url->hasFragment(), "no query and no fragment");
    }
}

} // namespace

// The input both as UTF-8 (the usual case) and as raw UTF-16 code units (lone surrogates and
// every other oddity a QString can hold).
void tokenEncoding(const std::uint8_t *data, std::size_t size) {
    checkToken(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    // Low byte first: 0x00 0xD8 becomes the unit 0xD800. An odd last byte is dropped, so five
    // bytes fill both of two units.
    for (std::size_t i = 0; i + 1 < size; i += 2)
        units[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    checkToken(units);
}

} // namespace zentrova::fuzz
