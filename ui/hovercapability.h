#pragma once

#include <QInputDevice>
#include <QList>

namespace zentrova {

// Hover styles apply only where a pointing device that can hover is present: a mouse or a
// touchpad. A touch screen alone (or a pen without hover) keeps the rest colours.
bool canHoverWith(const QList<QInputDevice::DeviceType> &devices);
// canHoverWith applied to the input devices the platform reports.
bool primaryPointerCanHover();

} // namespace zentrova
