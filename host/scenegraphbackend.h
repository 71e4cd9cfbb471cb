#pragma once

#include "host/rendererprobe.h"

#include <QString>

#include <optional>

namespace zentrova {

// True for the OpenGL renderers that rasterise on the CPU (Mesa's llvmpipe, softpipe, swrast):
// there the software scene-graph backend draws the panel for a fraction of the CPU time.
bool isSoftwareRasteriser(const QString &glRenderer);

// The GL_RENDERER string of a throw-away OpenGL context, or "" when none can be made.
QString openGLRendererName();

// The rule: the software scene-graph backend when Qt Quick would draw through OpenGL and the
// renderer is a software rasteriser, there is no OpenGL ("") or no answer came (nullopt: the
// probe failed or hung, and the software backend draws everywhere). Never when the user chose a
// backend with QT_QUICK_BACKEND.
bool wantsSoftwareSceneGraph(bool userChoseBackend, bool drawsWithOpenGL,
                             const std::optional<QString> &glRenderer);

// Whether devRoot ("/dev") holds a node of a graphics device: a DRM card or render node, or
// NVIDIA's own. Without one, Mesa can only rasterise on the CPU, so no probe is needed.
bool hasGraphicsDevice(const QString &devRoot);

// How long the panel waits for the renderer's name before taking the software backend.
inline constexpr int kRendererProbeTimeoutMs = 4000;

// Starts reading the OpenGL renderer's name in a child process (see ChildProbe), so the GL
// driver is never loaded here. Call before the QGuiApplication exists; the child makes its own
// from the same arguments. Starts nothing when QT_QUICK_BACKEND is set, or, on Linux, when the
// machine has no graphics device (the software backend is then chosen without a wait).
ChildProbe startOpenGLRendererProbe(int &argc, char **argv);
// The child that reads the name, started whatever the machine has.
ChildProbe readOpenGLRendererInChild(int &argc, char **argv);

// Call after the QGuiApplication exists and before any window is created. Applies
// wantsSoftwareSceneGraph to the probe's answer (waiting for it up to kRendererProbeTimeoutMs)
// and returns true when it selected the software backend.
bool chooseSceneGraphBackend(ChildProbe &probe);
// The same with the renderer read in this process, which keeps the GL driver loaded: for tools.
bool chooseSceneGraphBackend();

// Qt Quick draws text as distance fields and picks their antialiasing itself: sub-pixel under
// desktop OpenGL, whatever the fonts ask for, which fringes every glyph in orange and blue (worse
// on BGR panels and scaled TVs). Makes it greyscale under every backend. Call before the first
// window is created. QSG_DISTANCEFIELD_ANTIALIASING, when set, still decides.
void useGreyscaleTextAntialiasing();

} // namespace zentrova
