#pragma once

#include <QColor>
#include <QWidget>

namespace orvanta::capture {

// A bar graph of one audio channel's level in dB (-60 .. 0).
class AudioLevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit AudioLevelMeter(QWidget* parent = nullptr);

    void setBackgroundColour(const QColor& colour);
    double levelDb() const { return m_db; }
    // Fraction of the bar lit for a level: -60 dB and below is empty, 0 dB full.
    static double fraction(double db);

public Q_SLOTS:
    void setLevelDb(double db);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_db = -100;
    QColor m_background;
};

} // namespace orvanta::capture
