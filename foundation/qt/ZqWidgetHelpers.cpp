/*
 * Adjusts Qt widgets: window placement, combo box contents and selection, fonts, colours and file
 * dialog layout. The filling functions and the switch to a pick list save the current text before
 * changing the combo box, then all choose the item through ZQ_ComboSelect. Lines are first split
 * into items and passed to the ordinary fill. Apart from the window and width helpers, which
 * accept null, the functions need valid widget pointers.
 */
#include "foundation/qt/ZqWidgetHelpers.h"

#include "foundation/ZqCommandParse.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace {

QString cleaned(const QString& text)
{
    return QString::fromStdString(ZQ_CleanItemText(text.toStdString()));
}

} // namespace

void ZQ_KeepFormOnMonitor(QWidget* form)
{
    if (!form)
        return;
    // The centre picks the monitor, so a window hanging over an edge belongs to the one holding
    // its middle. If the centre is on no screen, the widget's own screen is used.
    QScreen* screen = QGuiApplication::screenAt(form->frameGeometry().center());
    if (!screen)
        screen = form->screen();
    if (!screen)
        return;
    const QRect monitor = screen->geometry();
    // Each axis is handled separately: on a monitor from 0 to 1920, a window 800 wide at x = -200
    // moves to x = 0 and keeps its y.
    if (monitor.width() < form->width())
        form->resize(monitor.width(), form->height());
    if (monitor.height() < form->height())
        form->resize(form->width(), monitor.height());
    QPoint pos = form->pos();
    if (pos.x() < monitor.left() || pos.x() > monitor.left() + monitor.width())
        pos.setX(monitor.left());
    if (pos.y() < monitor.top() || pos.y() > monitor.top() + monitor.height())
        pos.setY(monitor.top());
    if (pos != form->pos())
        form->move(pos);
}

void ZQ_ComboSetEditable(QComboBox* combo)
{
    combo->setEditable(true);
}

void ZQ_ComboSetListStyle(QComboBox* combo, int defaultIndex)
{
    // Read first, because typed text that is no item is lost once the edit field goes.
    const QString text = combo->currentText();
    combo->setEditable(false);
    ZQ_ComboSelect(combo, text, defaultIndex, QString());
}

void ZQ_ComboSelect(QComboBox* combo, const QString& currentText, int defaultIndex,
                    const QString& preferredText)
{
    int index = -1;
    // With items "Red" and "Blue", no preferred text and current text "blue", the index is 1. A
    // preferred text that is not found falls through to the current text, then to the default.
    if (!preferredText.isEmpty())
        index = combo->findText(preferredText, Qt::MatchFixedString);
    if (index < 0 && !currentText.isEmpty())
        index = combo->findText(currentText, Qt::MatchFixedString);
    if (index < 0)
        index = defaultIndex;
    if (index < combo->count())
        combo->setCurrentIndex(index);
}

void ZQ_FillCombo(QComboBox* combo, const QStringList& items, int defaultIndex, bool clean,
                  const QString& emptyListText, bool setEnabled, const QString& preferredText)
{
    // Must be read before clear() wipes it. When the items are cleaned, this text is cleaned too,
    // so that it still matches its item. Signals are not blocked, so connected slots can run
    // during the refill.
    QString text = combo->currentText();
    QStringList list = items;
    if (clean) {
        for (QString& item : list)
            item = cleaned(item);
        text = cleaned(text);
    }
    combo->clear();
    combo->addItems(list);
    if (list.isEmpty()) {
        // The placeholder is an ordinary item, so a defaultIndex of 0 selects it.
        if (!emptyListText.isEmpty())
            combo->addItem(emptyListText);
        if (setEnabled)
            combo->setEnabled(false);
    } else if (setEnabled) {
        combo->setEnabled(true);
    }
    ZQ_ComboSelect(combo, text, defaultIndex, preferredText);
}

void ZQ_FillComboFromLines(QComboBox* combo, const QString& lines, int defaultIndex, bool clean,
                           const QString& emptyListText, bool setEnabled, const QString& preferredText)
{
    std::vector<std::string> pieces;
    ZQ_TextToLines(pieces, lines.toStdString());
    QStringList items;
    for (const std::string& piece : pieces)
        items << QString::fromStdString(piece);
    ZQ_FillCombo(combo, items, defaultIndex, clean, emptyListText, setEnabled, preferredText);
}

bool ZQ_AssignFontIfDifferent(QWidget* target, const QWidget* source)
{
    QFont font = target->font();
    const QFont& from = source->font();
    bool changed = false;
    if (font.family() != from.family())
        font.setFamily(from.family()), changed = true;
    // A font sized in pixels reports a point size of -1, which the check for a positive size keeps
    // out.
    if (font.pointSizeF() != from.pointSizeF() && from.pointSizeF() > 0)
        font.setPointSizeF(from.pointSizeF()), changed = true;
    // Fonts stored as a height in pixels have no point size.
    if (font.pixelSize() != from.pixelSize() && from.pixelSize() > 0)
        font.setPixelSize(from.pixelSize()), changed = true;
    if (font.fixedPitch() != from.fixedPitch())
        font.setFixedPitch(from.fixedPitch()), changed = true;
    if (font.bold() != from.bold() || font.italic() != from.italic() ||
        font.underline() != from.underline() || font.strikeOut() != from.strikeOut()) {
        font.setBold(from.bold());
        font.setItalic(from.italic());
        font.setUnderline(from.underline());
        font.setStrikeOut(from.strikeOut());
        changed = true;
    }
    if (changed)
        target->setFont(font);
    // Each widget is asked for its own foreground role, since the two may draw their text with
    // different palette roles.
    const QColor colour = source->palette().color(source->foregroundRole());
    if (target->palette().color(target->foregroundRole()) != colour) {
        QPalette palette = target->palette();
        palette.setColor(target->foregroundRole(), colour);
        target->setPalette(palette);
        changed = true;
    }
    return changed;
}

int ZQ_ControlOuterWidth(const QWidget* control)
{
    // isHidden rather than isVisible: a child of a window not yet shown still counts with its
    // width.
    return !control || control->isHidden() ? 0 : control->width();
}

void ZQ_MakeFontAntialiased(QWidget* widget)
{
    QFont font = widget->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    widget->setFont(font);
}

void ZQ_GiveFileDialogRoom(QFileDialog& dialog)
{
    QSize size(920, 580);
    const QWidget* anchor = dialog.parentWidget() ? dialog.parentWidget() : &dialog;
    if (const QScreen* screen = anchor->screen()) {
        // At most nine tenths of the usable screen: 1000 x 600 available gives 900 x 540.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
    }
    dialog.resize(size);
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!view || !model)
        return; // the desktop's own dialog sizes itself
    // Runs after each folder load, as the contents decide the column widths. Naming view as the
    // context ends the connection when the view is destroyed.
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
        QHeaderView* header = view->header();
        int rest = view->viewport()->width();
        for (int column = 1; column < header->count(); ++column) {
            view->resizeColumnToContents(column);
            rest -= header->sectionSize(column);
        }
        // The name takes what is left, but never less than a third.
        header->resizeSection(0, std::max(view->viewport()->width() / 3, rest));
    });
}
