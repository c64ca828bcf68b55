/*
 * Builds a separate titled window with a grid of push buttons labelled with digits and letters,
 * and connects nothing to their clicks.
 */
#include "forms/TKeyboardForm.h"

#include <QGridLayout>
#include <QPushButton>

TKeyboardForm::TKeyboardForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("KeyboardForm"));
    resize(793, 306);
    // A plain QWERTY layout; keys post nothing (nothing reads this window).
    auto* keys = new QWidget(this);
    keys->setObjectName(QStringLiteral("AdvSmoothTouchKeyBoard"));
    auto* grid = new QGridLayout(keys);
    const char* const rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    // The inner loop ends at the zero closing each string, so rows may differ: ZXCVBNM fills
    // columns 0 to 6.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; rows[r][c]; ++c)
            grid->addWidget(new QPushButton(QString(QLatin1Char(rows[r][c])), keys), r, c);
    auto* layout = new QGridLayout(this);
    layout->addWidget(keys, 0, 0);
}

TKeyboardForm::~TKeyboardForm() = default;
