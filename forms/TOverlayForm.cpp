#include "forms/TOverlayForm.h"

TOverlayForm::TOverlayForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("OverlayForm"));
}

TOverlayForm::~TOverlayForm() = default;
