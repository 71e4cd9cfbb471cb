#include "ui/keyboardfocus.h"

#include <QFocusEvent>

namespace zentrova {

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent) {}

void KeyboardFocus::setItem(QQuickItem *item) {
    if (m_item == item)
        return;
    if (m_item)
        m_item->removeEventFilter(this);
    m_item = item;
    if (m_item)
        m_item->installEventFilter(this);
    setShown(false);
    emit itemChanged();
}

bool KeyboardFocus::fromKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event) {
    const bool focusEvent = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    if (watched == m_item && focusEvent) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The window losing and regaining the focus leaves it where it was, and as it was shown.
        if (reason != Qt::ActiveWindowFocusReason)
            setShown(event->type() == QEvent::FocusIn && fromKeyboard(reason));
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setShown(bool shown) {
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace zentrova
