#pragma once

#include "ui/colorschemesource.h"

namespace zentrova {

// The last resort: a dark palette window colour means a dark preference. Follows palette changes.
class PaletteColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PaletteColorScheme(QObject *parent = nullptr);
    std::optional<bool> prefersDark() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace zentrova
