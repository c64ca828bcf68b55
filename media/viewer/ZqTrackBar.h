#pragma once

#include <QSlider>

// A horizontal slider that can also show a selected range of its values.
class ZqTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit ZqTrackBar(QWidget* parent = nullptr);

    int SelStart() const { return m_selStart; }
    int SelEnd() const { return m_selEnd; }
    void SetSelStart(int value);
    void SetSelEnd(int value);
    bool ShowSelRange() const { return m_showSelRange; }
    void SetShowSelRange(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_selStart = 0;
    int m_selEnd = 0;
    bool m_showSelRange = false;
};
