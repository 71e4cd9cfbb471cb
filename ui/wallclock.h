#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

namespace zentrova {

// The local date and time as the header clock reads it. Production installs the system clock;
// tests and the gallery install a fixed time, so screenshots are reproducible.
class WallClock : public QObject {
    Q_OBJECT
public:
    using Source = std::function<QDateTime()>;

    explicit WallClock(Source source, QObject *parent = nullptr)
        : QObject(parent)
        , m_source(std::move(source)) {}

    QDateTime now() const { return m_source(); }

    // A clock that always reads `fixed`.
    static Source fixedAt(const QDateTime &fixed) {
        return [fixed] { return fixed; };
    }
    // The local time of the system.
    static Source system();

private:
    Source m_source;
};

} // namespace zentrova
