#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace zentrova {

// How a request to the panel service failed.
struct ServiceFailure {
    enum class Kind {
        Status,   // answered with a status outside 200..299; `status` holds it
        Exchange, // ended without an answer (including the client's time limit)
        Other,    // never sent: the token could not be read, or the URL is invalid
    };
    Kind kind = Kind::Other;
    int status = 0;
    // What ended an exchange without an answer, or why nothing was sent, for the diagnostics.
    QString detail;
};

// One line's worth for the diagnostics: "HTTP 503", "no answer (HostNotFoundError)", "not sent
// (no token)". Never the request's address.
QString describe(const ServiceFailure &failure);

// Outcome of one request: either a failure, or the decoded body. A body that is not JSON is
// carried as its text (a JSON string value); an empty body as the empty string.
struct ServiceResult {
    std::optional<ServiceFailure> failure;
    QJsonValue body;

    bool ok() const { return !failure.has_value(); }
};

} // namespace zentrova
