/*
 * Gives the options dialog its object name and title and keeps it modeless.
 */
#include "forms/TOptionsForm.h"

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Program Options"));
    setModal(false);
}

TOptionsForm::~TOptionsForm() = default;
