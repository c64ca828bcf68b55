#pragma once

#include <QList>
#include <QRect>

class QScreen;
class QWidget;

// The monitors of the desktop, in the order the window system lists them.
// Tests replace it with a fixed list.
class ZqScreens {
public:
    virtual ~ZqScreens() = default;
    virtual QList<QRect> geometries() const = 0;
    // Index of the monitor that holds most of the widget's window (the first
    // monitor when none does).
    virtual int monitorOf(const QWidget* widget) const;
    int count() const { return static_cast<int>(geometries().size()); }
    // The window system's screen of that index, when there is one (a window
    // is moved to another X screen through it, not by its position).
    virtual QScreen* screen(int) const { return nullptr; }
};

class ZqQtScreens : public ZqScreens {
public:
    QList<QRect> geometries() const override;
    int monitorOf(const QWidget* widget) const override;
    QScreen* screen(int index) const override;
};
