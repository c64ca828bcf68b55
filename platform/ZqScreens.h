#pragma once

#include <QList>
#include <QRect>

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
};

class ZqQtScreens : public ZqScreens {
public:
    QList<QRect> geometries() const override;
};
