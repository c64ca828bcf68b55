#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The quantity picker's answer and where it opens.
class TQuantityPicker {
public:
    static constexpr int Cancelled = -1;

    // 0 before the first answer; 1..5 for a number, -1 for CANCEL.
    int ChosenQuantity() const { return m_chosen; }
    // A new question: until a button answers, the answer is CANCEL, so a
    // window closed any other way cancels.
    void Ask() { m_chosen = Cancelled; }
    void Choose(int quantity) { m_chosen = quantity; }
    void Cancel() { m_chosen = Cancelled; }

    // Centred on the parent's frame, divisions truncated toward zero.
    static QPoint CentreOn(const QRect& parent, QSize own);

private:
    int m_chosen = 0;
};
