#include "host/rendererprobe.h"

#include <QtGlobal>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zentrova {

#ifdef Q_OS_UNIX

namespace {

// Well within PIPE_BUF (at least 512 bytes) even at four bytes a character, so the line is
// written in one piece.
constexpr int kLongestAnswer = 120;

void writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

ChildProbe::ChildProbe(std::function<QString()> question) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The child: answer, and leave without running this process's exit handlers, which
        // belong to the parent's state.
        ::close(fds[0]);
        writeAll(fds[1], question().left(kLongestAnswer).toUtf8() + '\n');
        ::_exit(0);
    }
    ::close(fds[1]);
    m_pid = pid;
    m_fd = fds[0];
}

std::optional<QString> ChildProbe::answer(int timeoutMs) {
    if (m_asked)
        return m_answer;
    m_asked = true;
    if (m_fd < 0)
        return m_answer;
    // One wait for the first byte: the child's line is shorter than PIPE_BUF and written at once,
    // so once anything arrived the rest is there, or the child has gone and the pipe is at its end.
    QByteArray bytes;
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    while (ready > 0 && !bytes.endsWith('\n')) {
        char chunk[256];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    if (bytes.endsWith('\n'))
        m_answer = QString::fromUtf8(bytes.chopped(1));
    end();
    return m_answer;
}

void ChildProbe::end() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_pid > 0) {
        // Answered or not, the child has nothing more to do.
        ::kill(pid_t(m_pid), SIGKILL);
        while (::waitpid(pid_t(m_pid), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    m_pid = 0;
}

#else

ChildProbe::ChildProbe(std::function<QString()> question)
    : m_inProcess(std::move(question)) {}

std::optional<QString> ChildProbe::answer(int) {
    if (!m_asked && m_inProcess)
        m_answer = m_inProcess();
    m_asked = true;
    return m_answer;
}

void ChildProbe::end() {}

#endif

ChildProbe::~ChildProbe() {
    end();
}

ChildProbe::ChildProbe(ChildProbe &&other) noexcept {
    *this = std::move(other);
}

ChildProbe &ChildProbe::operator=(ChildProbe &&other) noexcept {
    if (this != &other) {
        end();
        m_inProcess = std::move(other.m_inProcess);
        m_pid = std::exchange(other.m_pid, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_asked = other.m_asked;
        m_answer = std::move(other.m_answer);
    }
    return *this;
}

} // namespace zentrova
