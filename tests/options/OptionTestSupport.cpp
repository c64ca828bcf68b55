#include "tests/options/OptionTestSupport.h"

#include "forms/options/TColorPickCombo.h"
#include "forms/options/TFontButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTextDocument>

// The value a control shows, in the words used for first-run defaults.
QString ShownValue(QWidget* w)
{
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->isChecked() ? "on" : "off";
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->isChecked() ? "on" : "off";
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable() ? c->currentText() : QString("item %1").arg(c->currentIndex());
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* s = qobject_cast<QSlider*>(w))
        return QString::number(s->value());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* k = qobject_cast<QKeySequenceEdit*>(w))
        return k->keySequence().isEmpty() ? "none" : k->keySequence().toString();
    if (auto* p = qobject_cast<TColorPickCombo*>(w))
        return p->activeColor().name();
    if (auto* f = qobject_cast<TFontButton*>(w)) {
        const QFont font = f->chosenFont();
        return QString("%1 %2 %3 %4")
            .arg(font.family(), font.bold() ? "bold" : "regular")
            .arg(-font.pixelSize())
            .arg(f->fontColor().name());
    }
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return QString("%1 lines").arg(m->toPlainText().isEmpty() ? 0 : m->document()->blockCount());
    if (qobject_cast<QPushButton*>(w))
        return "button";
    return "?";
}


void ChangeValue(QWidget* w)
{
    const QString name = w->objectName();
    if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(!c->isChecked());
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setChecked(!g->isChecked());
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            combo->setEditText("\"" + name + "\" with $ and | bar");
        else
            combo->setCurrentIndex(combo->count() > 1 ? (combo->currentIndex() + 1) % combo->count() : 0);
    } else if (auto* spin = qobject_cast<QSpinBox*>(w))
        spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->value() + 1);
    else if (auto* slider = qobject_cast<QSlider*>(w))
        slider->setValue(slider->value() == slider->maximum() ? slider->minimum() : slider->value() + 1);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText("/some/path with spaces/" + name);
    else if (auto* k = qobject_cast<QKeySequenceEdit*>(w))
        k->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    else if (auto* p = qobject_cast<TColorPickCombo*>(w))
        p->setActiveColor(QColor(12, 34, 56));
    else if (auto* f = qobject_cast<TFontButton*>(w)) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(23);
        font.setItalic(true);
        font.setUnderline(true);
        f->setChosenFont(font);
        f->setFontColor(QColor(1, 2, 3));
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && !m->isReadOnly())
        m->setPlainText("label=\"quoted\" | action=x\n//commented line | hotkey=F2\n\nafter an empty line");
}

QString FullValue(QWidget* w)
{
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    if (auto* f = qobject_cast<TFontButton*>(w))
        return TFontButton::describe(f->chosenFont()) + " " + f->fontColor().name();
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return c->currentText() + " [" + items.join(",") + "]";
    }
    return ShownValue(w);
}
