/*
 * Turns option controls of many types into text and gives them new values, so that tests can treat
 * them alike. ShownValue gives a short form for comparing defaults, and FullValue a longer one
 * where the short form loses detail, falling back to ShownValue for the rest. ChangeValue moves a
 * control away from its present value, so that a later comparison of texts can show whether the
 * change was kept. The type is found by trying casts in turn, so the order of the branches
 * matters.
 */
#include "tests/options/OptionTestSupport.h"

#include "app/settings/ZqColorPickCombo.h"
#include "app/settings/ZqFontButton.h"
#include "app/settings/ZqPathEdit.h"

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
    // Asked before QComboBox because qobject_cast also accepts derived classes, and a picker
    // derived from it would otherwise be reported by index. The font button comes before
    // QPushButton for the same reason.
    if (auto* p = qobject_cast<ZqColorPickCombo*>(w))
        return QString("colour %1").arg(p->ActiveColor());
    // An editable combo may hold text that is in no list, so its text is the value. A fixed list
    // gives its index, which is "item -1" when nothing is selected.
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->isEditable() ? c->currentText() : QString("item %1").arg(c->currentIndex());
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* s = qobject_cast<QSlider*>(w))
        return QString::number(s->value());
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<ZqPathEdit*>(w))
        return p->Path();
    if (auto* k = qobject_cast<QKeySequenceEdit*>(w))
        return k->keySequence().isEmpty() ? "none" : k->keySequence().toString();
    if (auto* f = qobject_cast<ZqFontButton*>(w)) {
        const ZqFontRecord& r = f->FontRecord();
        // Of the styles only bold is told; italic and underline appear in FullValue alone.
        return QString("%1 %2 %3 colour %4")
            .arg(QString::fromStdString(r.Name), r.Styles & ZqFontRecord::fsBold ? "bold" : "regular")
            .arg(r.Height)
            .arg(r.Color);
    }
    // An empty document still has one block, so empty text is counted as 0 lines separately.
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return QString("%1 lines").arg(m->toPlainText().isEmpty() ? 0 : m->document()->blockCount());
    if (qobject_cast<QPushButton*>(w))
        return "button";
    return "?";
}

void ChangeValue(QWidget* w)
{
    // Numbers go up by one and wrap to the minimum at the maximum, where setValue would clamp and
    // change nothing. A read-only text box is left as it is.
    const QString name = w->objectName();
    if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(!c->isChecked());
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setChecked(!g->isChecked());
    else if (auto* p = qobject_cast<ZqColorPickCombo*>(w))
        p->SetActiveColor(0x563412);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Editable text gets quotes, a dollar sign and a bar, which plain words would not put to
        // the test. A fixed list moves on one entry and wraps: with 3 entries, index 2 gives (2 +
        // 1) % 3 = 0. A list of one entry cannot change.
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
    else if (auto* path = qobject_cast<ZqPathEdit*>(w))
        path->SetPath("%TOPDIR%/path with spaces/" + name);
    else if (auto* k = qobject_cast<QKeySequenceEdit*>(w))
        k->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F7));
    else if (auto* f = qobject_cast<ZqFontButton*>(w)) {
        ZqFontRecord r;
        r.Name = "DejaVu Sans";
        r.Height = -23;
        r.Styles = ZqFontRecord::fsItalic | ZqFontRecord::fsUnderline;
        // The cast keeps the bits and makes the number negative: 0xFF000008 becomes -16777208.
        r.Color = int32_t(0xFF000008u); // a system colour
        r.Charset = 0;
        f->SetFontRecord(r);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && !m->isReadOnly())
        m->setPlainText("label=\"quoted\" | action=x\n//commented line | hotkey=F2\n\nafter an empty line");
}

QString FullValue(QWidget* w)
{
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    if (auto* f = qobject_cast<ZqFontButton*>(w)) {
        const ZqFontRecord& r = f->FontRecord();
        return QString("%1 %2 %3 %4 %5 %6 %7")
            .arg(QString::fromStdString(r.Name), QString::fromStdString(r.StyleText()),
                 QString::fromStdString(r.PitchText()))
            .arg(r.Height)
            .arg(r.Color)
            .arg(r.Charset)
            .arg(r.Orientation);
    }
    // The list entries count too, since an editable combo can have the same text over different
    // lists. Text "a" over entries b and c gives "a [b,c]".
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return c->currentText() + " [" + items.join(",") + "]";
    }
    return ShownValue(w);
}
