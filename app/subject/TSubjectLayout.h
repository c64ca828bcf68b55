#pragma once

#include <QRect>
#include <QSize>

// Where the subject window's labels and button panel go for a window size.
struct TSubjectLayoutFigures {
    QRect GiantTimer;
    QRect TextTop;
    QRect TextBottom;
    QPoint ButtonPanel; // top-left of the button panel; its size is the bar's own
};

class TSubjectLayout {
public:
    static constexpr int BottomTextHeight = 200;
    static constexpr int BottomTextGap = 20;
    static constexpr int ButtonPanelGap = 40;

    // Figures for a window and a button panel of the given sizes.
    static TSubjectLayoutFigures Compute(QSize window, QSize buttonPanel);
    static QPoint ButtonPanelPosition(QSize window, QSize buttonPanel);
    // Five eighths of the height, just below: (5h - 1) / 8.
    static int GiantTimerHeight(int windowHeight);

    // True when the labels must be laid out for this size (a new size, or
    // forced); remembers the size.
    bool Needed(QSize window, bool force);

private:
    QSize m_last{0, 0};
};
