#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// Whether an item holds the keyboard focus because the keyboard moved it there (Tab, Shift+Tab,
// a shortcut), which is when a button draws its focus ring: focus given by a click or by the
// program shows nothing, as on every platform's own buttons.
class KeyboardFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    // The keyboard brought the focus; read it together with the item's activeFocus.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    bool shown() const { return m_shown; }

    // The reasons a focus ring is shown for.
    static bool fromKeyboard(Qt::FocusReason reason);

signals:
    void itemChanged();
    void shownChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShown(bool shown);

    QPointer<QQuickItem> m_item;
    bool m_shown = false;
};

} // namespace zentrova
