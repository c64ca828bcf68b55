#include "forms/TKeyboardForm.h"

TKeyboardForm::TKeyboardForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("KeyboardForm"));
}

TKeyboardForm::~TKeyboardForm() = default;
