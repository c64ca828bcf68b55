#include "platform/ZqTrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

ZqSystemTrayIcon::ZqSystemTrayIcon(QObject* parent) : ZqTrayIcon(parent), m_icon(new QSystemTrayIcon(this))
{
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    m_icon->setIcon(icon);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Many Linux trays deliver a single click only; treat it like the double-click.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            Q_EMIT doubleClicked();
    });
}

ZqSystemTrayIcon::~ZqSystemTrayIcon() = default;

QString ZqTrayIcon::plainBalloonText(QString text)
{
    // Depending on the desktop a balloon is shown by a notification server that
    // reads markup or by a label that guesses it; characters that could start
    // markup become look-alikes, so any text is shown as it was written.
    text.replace(u'<', QChar(0x2039));
    text.replace(u'>', QChar(0x203A));
    text.replace(u'&', QChar(0xFF06));
    return text;
}

bool ZqSystemTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool ZqSystemTrayIcon::isVisible() const
{
    return m_icon->isVisible();
}

void ZqSystemTrayIcon::setVisible(bool visible)
{
    m_icon->setVisible(visible);
}

void ZqSystemTrayIcon::setToolTip(const QString& text)
{
    m_icon->setToolTip(text);
}

void ZqSystemTrayIcon::setContextMenu(QMenu* menu)
{
    m_icon->setContextMenu(menu);
}

void ZqSystemTrayIcon::showBalloon(const QString& title, const QString& text, BalloonIcon icon,
                                   int timeoutSeconds)
{
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
    switch (icon) {
    case BalloonInformation:
        kind = QSystemTrayIcon::Information;
        break;
    case BalloonWarning:
        kind = QSystemTrayIcon::Warning;
        break;
    case BalloonError:
        kind = QSystemTrayIcon::Critical;
        break;
    case BalloonNone:
        break;
    }
    if (!m_icon->isVisible())
        m_icon->setVisible(true);
    m_icon->showMessage(ZqTrayIcon::plainBalloonText(title), ZqTrayIcon::plainBalloonText(text), kind,
                        timeoutSeconds * 1000);
}
