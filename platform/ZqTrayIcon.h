#pragma once

#include <QObject>
#include <QString>

class QMenu;

// The notification-area icon of the main window.
class ZqTrayIcon : public QObject {
    Q_OBJECT

public:
    enum BalloonIcon { BalloonNone = 0, BalloonInformation = 1, BalloonWarning = 2, BalloonError = 3 };

    using QObject::QObject;
    ~ZqTrayIcon() override = default;

    // False when the desktop has no notification area; callers minimise instead.
    virtual bool isAvailable() const = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void showBalloon(const QString& title, const QString& text, BalloonIcon icon,
                             int timeoutSeconds) = 0;

    // The text with the characters that a balloon could read as markup
    // replaced by look-alikes.
    static QString plainBalloonText(QString text);

Q_SIGNALS:
    void doubleClicked();
};

class QSystemTrayIcon;

// The real icon, on QSystemTrayIcon.
class ZqSystemTrayIcon : public ZqTrayIcon {
    Q_OBJECT

public:
    explicit ZqSystemTrayIcon(QObject* parent = nullptr);
    ~ZqSystemTrayIcon() override;

    bool isAvailable() const override;
    bool isVisible() const override;
    void setVisible(bool visible) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    void showBalloon(const QString& title, const QString& text, BalloonIcon icon,
                     int timeoutSeconds) override;

private:
    QSystemTrayIcon* m_icon;
};
