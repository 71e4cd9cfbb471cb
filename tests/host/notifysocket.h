#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zentrova::test {

// A datagram socket in a private folder standing in for systemd's notification socket.
class NotifySocket {
public:
    NotifySocket() {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const QByteArray path = m_dir.filePath(QStringLiteral("notify")).toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_fd >= 0 && m_dir.isValid() && size_t(path.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                m_path = path;
        }
    }
    ~NotifySocket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isBound() const { return !m_path.isEmpty(); }
    int fd() const { return m_fd; }
    QByteArray path() const { return m_path; }

    // Every datagram waiting, in order. A sender on the same machine has handed its datagram
    // to the kernel when its send returns, so nothing is waited for.
    QList<QByteArray> take() {
        QList<QByteArray> out;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                return out;
            out << QByteArray(buffer, int(n));
        }
    }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
    QByteArray m_path;
};

} // namespace zentrova::test
