#include "requesturl.h"

namespace zentrova::requesturl {

namespace {

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

QByteArray suffix(Operation operation) {
    switch (operation) {
    case Operation::Panel:
        return {};
    case Operation::Tickets:
        return QByteArrayLiteral("/tickets");
    case Operation::Stats:
        return QByteArrayLiteral("/stats");
    }
    return {};
}

} // namespace

QByteArray encodeSegment(const QString &text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            const auto octet = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[octet >> 4]);
            out.append(hex[octet & 0x0F]);
        }
    }
    return out;
}

QByteArray requestAddress(const QString &apiBaseUrl, const QString &token, Operation operation) {
    QString base = apiBaseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The base is configuration text: let QUrl put it into encoded form (host to ACE, stray
    // characters escaped) before the already encoded parts are appended byte for byte.
    const QByteArray encodedBase = QUrl(base, QUrl::TolerantMode).toEncoded();
    return encodedBase + QByteArrayLiteral("/panel/") + encodeSegment(token) + suffix(operation);
}

std::optional<QUrl> requestUrl(const QString &apiBaseUrl, const QString &token,
                               Operation operation) {
    // "." and ".." cannot be one segment in any spelling ("%2E" means "." too): the network layer
    // resolves them and the request would address another resource of the service.
    if (token == QLatin1String(".") || token == QLatin1String(".."))
        return std::nullopt;
    const QByteArray address = requestAddress(apiBaseUrl, token, operation);
    // StrictMode: the segment must reach the wire exactly as encoded, never re-decoded.
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    if (url.toEncoded() != address)
        return std::nullopt;
    return url;
}

} // namespace zentrova::requesturl
