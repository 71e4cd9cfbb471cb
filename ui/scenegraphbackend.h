#pragma once

#include <QString>

namespace zentrova {

// True for the OpenGL renderers that rasterise on the CPU (Mesa's llvmpipe, softpipe, swrast):
// there the software scene-graph backend draws the panel for a fraction of the CPU time.
bool isSoftwareRasteriser(const QString &glRenderer);

// The GL_RENDERER string of a throw-away OpenGL context, or "" when none can be made.
QString openGLRendererName();

// Call after the QGuiApplication exists and before any window is created. Unless
// QT_QUICK_BACKEND is set, selects the software scene-graph backend when OpenGL is a software
// rasteriser or unavailable. Returns true when it selected the software backend.
bool chooseSceneGraphBackend();

// Qt Quick draws text as distance fields and picks their antialiasing itself: sub-pixel under
// desktop OpenGL, whatever the fonts ask for, which fringes every glyph in orange and blue (worse
// on BGR panels and scaled TVs). Makes it greyscale under every backend. Call before the first
// window is created. QSG_DISTANCEFIELD_ANTIALIASING, when set, still decides.
void useGreyscaleTextAntialiasing();

} // namespace zentrova
