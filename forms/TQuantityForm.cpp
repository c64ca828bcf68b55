#include "forms/TQuantityForm.h"

TQuantityForm::TQuantityForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QuantityForm"));
}

TQuantityForm::~TQuantityForm() = default;
