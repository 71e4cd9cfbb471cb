// The panel program exactly as shipped, reporting what reaches the screen and the speaker, for
// the screen benchmarks. One line per event on standard output, times in nanoseconds of
// CLOCK_MONOTONIC (the clock the benchmark reads in its own process):
//   frame NS WIDTHxHEIGHT BACKEND   the first frame on screen
//   panel NS                        the first frame of the loaded panel screen
//   ticket NS LABEL                 the first frame showing a newly called ticket on the card
//   chime NS                        the first rendered sample of a chime
//   spoken NS TEXT                  a sentence the speech engine spoke to its end
//   cut NS TEXT                     one it began and did not finish (an error, a rebuild)
#include "core/panelapp.h"
#include "core/panelcontroller.h"
#include "host/panelprogram.h"

#include <QJsonObject>
#include <QMutex>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One write per line, so lines from the render and audio threads never interleave.
void report(const QByteArray &line) {
    const QByteArray whole = line + '\n';
    [[maybe_unused]] const ssize_t written =
        ::write(STDOUT_FILENO, whole.constData(), whole.size());
}

// What the scene graph took over at the last synchronisation, and what was reported as shown.
// Synchronisation and the swap run on the render thread (or the GUI thread, with the basic
// loop); the GUI thread is blocked while the scene graph synchronises, so reading the
// controller there is safe.
struct FrameState {
    QMutex mutex;
    bool syncedPanel = false;
    QString syncedLabel;
    bool firstShown = false;
    bool panelShown = false;
    QString shownLabel;
};

QString cardLabel(const zentrova::PanelController *controller) {
    if (!controller || !controller->calls()->currentTicket())
        return {};
    return controller->calls()->currentTicket()->labelText();
}

void watchWindow(QQuickWindow &window, zentrova::PanelApp &app) {
    auto *state = new FrameState;
    QObject::connect(&window, &QObject::destroyed, [state] { delete state; });
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window,
        [state, &app] {
            const zentrova::PanelController *controller = app.controller();
            QMutexLocker lock(&state->mutex);
            state->syncedPanel = !app.hasError() && controller &&
                                 controller->screen() == zentrova::PanelController::PanelScreen;
            state->syncedLabel = state->syncedPanel ? cardLabel(controller) : QString();
        },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [state, &window] {
            const qint64 now = monotonicNs();
            QMutexLocker lock(&state->mutex);
            if (!state->firstShown) {
                state->firstShown = true;
                const bool software =
                    window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
                report(QByteArray("frame ") + QByteArray::number(now) + ' ' +
                       QByteArray::number(window.width()) + 'x' +
                       QByteArray::number(window.height()) + ' ' +
                       (software ? "software" : "opengl"));
            }
            if (state->syncedPanel && !state->panelShown) {
                state->panelShown = true;
                report("panel " + QByteArray::number(now));
            }
            if (state->syncedLabel != state->shownLabel) {
                state->shownLabel = state->syncedLabel;
                if (!state->shownLabel.isEmpty())
                    report("ticket " + QByteArray::number(now) + ' ' + state->shownLabel.toUtf8());
            }
        },
        Qt::DirectConnection);
}

// Audio thread: a chime is the first audible block after a quarter of a second of silence.
void watchAudio(const float *mono, int frames) {
    static bool sounding = false;
    static qint64 silentSinceNs = 0;
    const qint64 now = monotonicNs();
    bool audible = false;
    for (int i = 0; i < frames && !audible; ++i)
        audible = std::fabs(mono[i]) > 1e-4f;
    if (audible) {
        if (!sounding)
            report("chime " + QByteArray::number(now));
        sounding = true;
        silentSinceNs = 0;
    } else if (sounding) {
        if (silentSinceNs == 0)
            silentSinceNs = now;
        else if (now - silentSinceNs > 250000000)
            sounding = false;
    }
}

// UI thread: a sentence spoken is one the engine began and then reported done.
void watchSpeech(zentrova::SpeechEngine::State state, const QString &text) {
    using State = zentrova::SpeechEngine::State;
    static bool speaking = false;
    if (state == State::Speaking) {
        speaking = true;
        return;
    }
    if (!speaking)
        return;
    speaking = false;
    report(QByteArray(state == State::Ready ? "spoken " : "cut ") +
           QByteArray::number(monotonicNs()) + ' ' + text.toUtf8());
}

} // namespace

int main(int argc, char *argv[]) {
    zentrova::PanelProgramHooks hooks;
    hooks.windowCreated = &watchWindow;
    hooks.audioTap = &watchAudio;
    hooks.speechTap = &watchSpeech;
    return zentrova::runPanelProgram(argc, argv, hooks);
}
