#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// Addresses of the panel service's requests. The device token travels in the path, so it is
// written as exactly one segment whatever it holds.
namespace zentrova::requesturl {

enum class Operation { Panel, Tickets, Stats };

// Every UTF-8 octet other than ASCII letters, digits, "-", ".", "_" and "~" as "%" and two
// upper-case hexadecimal digits.
QByteArray encodeSegment(const QString &text);

// The request address in encoded form: the base without its trailing "/"s, "/panel/", the token
// segment and "/tickets" or "/stats" for those operations. No query.
QByteArray requestAddress(const QString &apiBaseUrl, const QString &token, Operation operation);

// The same address as a URL, or nothing when it is not a valid absolute URL with a host and
// without query or fragment (a base that carries either would swallow the path), or when the
// token is a dot segment ("." or "..") that would not stay in the path as written.
std::optional<QUrl> requestUrl(const QString &apiBaseUrl, const QString &token,
                               Operation operation);

} // namespace zentrova::requesturl
