/*
 * Looks up dialog controls by object name and tries one widget type after another until a cast
 * succeeds. Each call searches the dialog afresh, so the values are those on show at that moment
 * and no control pointer is kept.
 */
#include "app/capture/CaptureOptionValues.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVariant>

bool CaptureOptionValues::Checked(const char* name, bool fallback) const
{
    if (!m_dialog)
        return fallback;
    QObject* o = m_dialog->findChild<QObject*>(QLatin1String(name));
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->isChecked();
    // A group box that is not checkable has no state of its own to report, so the fallback is
    // used.
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->isCheckable() ? g->isChecked() : fallback;
    return fallback;
}

int CaptureOptionValues::Index(const char* name, int fallback) const
{
    auto* c = m_dialog ? m_dialog->findChild<QComboBox*>(QLatin1String(name)) : nullptr;
    // A list with no selected item gives -1, not the fallback, which stands only for a missing
    // list.
    return c ? c->currentIndex() : fallback;
}

int CaptureOptionValues::Number(const char* name, int fallback) const
{
    if (!m_dialog)
        return fallback;
    QObject* o = m_dialog->findChild<QObject*>(QLatin1String(name));
    if (auto* s = qobject_cast<QSpinBox*>(o))
        return s->value();
    if (auto* s = qobject_cast<QAbstractSlider*>(o))
        return s->value();
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        bool ok = false;
        // The whole trimmed text must be a number: " 12 " gives 12, while "12 px" or an empty
        // field gives the fallback.
        const int v = e->text().trimmed().toInt(&ok);
        return ok ? v : fallback;
    }
    return fallback;
}

void CaptureOptionValues::SetNumber(const char* name, int value) const
{
    if (!m_dialog)
        return;
    QObject* o = m_dialog->findChild<QObject*>(QLatin1String(name));
    // A spin box limits the value to its own range, whereas an edit field takes the number as it
    // is.
    if (auto* s = qobject_cast<QSpinBox*>(o))
        s->setValue(value);
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setText(QString::number(value));
}

QString CaptureOptionValues::Text(const char* name) const
{
    if (!m_dialog)
        return QString();
    QObject* o = m_dialog->findChild<QObject*>(QLatin1String(name));
    if (auto* c = qobject_cast<QComboBox*>(o))
        return c->currentText();
    if (!o)
        return QString();
    // Property names are case-sensitive, hence both spellings. They are tried before the line edit
    // cast, so a path property wins over displayed text, even when it is empty.
    for (const char* property : {"Path", "path"}) {
        const QVariant v = o->property(property);
        if (v.isValid())
            return v.toString();
    }
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    return QString();
}
