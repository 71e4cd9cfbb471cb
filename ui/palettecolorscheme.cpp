#include "ui/palettecolorscheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace zentrova {

PaletteColorScheme::PaletteColorScheme(QObject *parent)
    : ColorSchemeSource(parent) {
    if (qApp)
        qApp->installEventFilter(this);
}

std::optional<bool> PaletteColorScheme::prefersDark() const {
    return isDarkWindowColor(QGuiApplication::palette().color(QPalette::Window));
}

bool PaletteColorScheme::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        emit changed();
    return false;
}

} // namespace zentrova
