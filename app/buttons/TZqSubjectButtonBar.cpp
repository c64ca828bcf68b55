/*
 * Hands sizes, definition text and parent widgets to the bar it holds; the setters merely store
 * values, and RecreateButtons starts the build.
 */
#include "app/buttons/TZqSubjectButtonBar.h"

void TZqSubjectButtonBar::SetButtonSize(int width, int height, int margin)
{
    Bar.DefaultWidth = width;
    Bar.DefaultHeight = height;
    Bar.Margin = margin;
}

void TZqSubjectButtonBar::SetButtonDefinitions(const QString& text)
{
    Bar.SetDefinitionText(text.toStdString());
}

void TZqSubjectButtonBar::RecreateButtons(QWidget* container)
{
    Bar.RowPanel = container;
    Bar.OwnerForm = container ? container->window() : nullptr;
    Bar.BuildButtons();
}
