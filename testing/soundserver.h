#pragma once

#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace zentrova::test {

// PipeWire, its session manager and its PulseAudio server, with one null sink, in a runtime
// folder of the test's own (set XDG_RUNTIME_DIR to it first).
class SoundServer {
public:
    explicit SoundServer(const QString &runtime)
        : m_runtime(runtime) {}
    ~SoundServer() { stop(); }
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    // Whether PipeWire's programs are installed at all.
    static bool available();
    bool start();
    void stop();
    // Stops or continues every process of the server, as a machine too busy to schedule it
    // would, or a debugger: its clients' connections stay open and nothing answers them.
    // False when one of them is not running.
    bool stall(bool stalled);

private:
    void run(const QString &program);

    QString m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Waits, on the file system's notifications, for a path to appear.
bool waitForPath(const QString &path, int timeoutMs);

} // namespace zentrova::test
