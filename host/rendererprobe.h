#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zentrova {

// Runs a question in a short-lived child process and takes back its one-line answer, so that
// whatever answering it loads (an OpenGL driver: Mesa's LLVM alone maps 26 MB) dies with the
// child instead of staying in this process. On Unix the child is a fork of this process; start
// it before the QGuiApplication exists, while this process has one thread, and let it make its
// own. Where there is no fork the question is answered in this process when the answer is asked.
class ChildProbe {
public:
    ChildProbe() = default;
    explicit ChildProbe(std::function<QString()> question);
    ~ChildProbe(); // ends and reaps a child still running
    ChildProbe(ChildProbe &&other) noexcept;
    ChildProbe &operator=(ChildProbe &&other) noexcept;
    ChildProbe(const ChildProbe &) = delete;
    ChildProbe &operator=(const ChildProbe &) = delete;

    // The answer, waiting for it up to timeoutMs; nullopt when the child gave none in time,
    // died or could not be started. Asked once; later calls return the same.
    std::optional<QString> answer(int timeoutMs);

    // The child's process id while it runs (0 when none).
    qint64 pid() const { return m_pid; }

private:
    void end();

    std::function<QString()> m_inProcess;
    qint64 m_pid = 0;
    int m_fd = -1;
    bool m_asked = false;
    std::optional<QString> m_answer;
};

} // namespace zentrova
