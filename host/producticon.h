#pragma once

#include <QIcon>

namespace zentrova {

// The product's icon, as the window system shows it (title bar, task switcher).
QIcon productIcon();

} // namespace zentrova
