#include "ui/hovercapability.h"

namespace zentrova {

bool canHoverWith(const QList<QInputDevice::DeviceType> &devices) {
    for (QInputDevice::DeviceType type : devices) {
        if (type == QInputDevice::DeviceType::Mouse || type == QInputDevice::DeviceType::TouchPad)
            return true;
    }
    return false;
}

bool primaryPointerCanHover() {
    QList<QInputDevice::DeviceType> types;
    for (const QInputDevice *device : QInputDevice::devices())
        types << device->type();
    // Platforms that list no devices at all are desktop ones with an implied mouse.
    if (types.isEmpty())
        return true;
    return canHoverWith(types);
}

} // namespace zentrova
