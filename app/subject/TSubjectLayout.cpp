/*
 * Works out where the subject window's parts go from plain sizes. Compute places the button panel
 * first because the bottom text hangs from it; Needed keeps the last size, the only state.
 */
#include "app/subject/TSubjectLayout.h"

int TSubjectLayout::GiantTimerHeight(int windowHeight)
{
    // Integer division rounds down, so a height of 1080 gives 674, not 675.
    return (5 * windowHeight - 1) / 8;
}

QPoint TSubjectLayout::ButtonPanelPosition(QSize window, QSize buttonPanel)
{
    return {(window.width() - buttonPanel.width()) / 2,
            window.height() - (buttonPanel.height() + ButtonPanelGap)};
}

TSubjectLayoutFigures TSubjectLayout::Compute(QSize window, QSize buttonPanel)
{
    TSubjectLayoutFigures f;
    f.ButtonPanel = ButtonPanelPosition(window, buttonPanel);
    f.GiantTimer = QRect(0, 0, window.width(), GiantTimerHeight(window.height()));
    f.TextTop = QRect(0, 0, window.width(), window.height() / 3);
    f.TextBottom =
        QRect(0, f.ButtonPanel.y() - BottomTextHeight - BottomTextGap, window.width(), BottomTextHeight);
    return f;
}

bool TSubjectLayout::Needed(QSize window, bool force)
{
    if (!force && window == m_last)
        return false;
    // A forced call stores its size too.
    m_last = window;
    return true;
}
