#pragma once

namespace zentrova {

// Registers Manrope and JetBrains Mono, compiled into the executable, with the application's font
// database so no screen ever falls back to another face. Call once after the QGuiApplication
// exists and before any QML is loaded. Returns false when a face could not be registered (the
// screens then use the fallbacks of the theme's family lists).
bool loadBundledFonts();

} // namespace zentrova
