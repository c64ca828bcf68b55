#include "forms/options/THotKeyEdit.h"

#include "platform/ZqHotkeyCode.h"

THotKeyEdit::THotKeyEdit(QWidget* parent)
    : QKeySequenceEdit(parent)
{
    // One key is a hot key; stop listening after the first.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& keys) {
        if (keys.count() > 1) {
            SetHotKey(ZQ_HotkeyFromQt(keys[0]));
            return;
        }
        Q_EMIT hotKeyChanged(HotKey());
    });
    connect(this, &QKeySequenceEdit::editingFinished, this, [this] {
        // A key without a code (say, a lone modifier) leaves no hot key.
        if (!keySequence().isEmpty() && HotKey() == 0)
            clear();
    });
}

int THotKeyEdit::HotKey() const
{
    const QKeySequence keys = keySequence();
    return keys.isEmpty() ? 0 : ZQ_HotkeyFromQt(keys[0]);
}

void THotKeyEdit::SetHotKey(int code)
{
    const QKeyCombination key = code ? ZQ_HotkeyToQt(code) : QKeyCombination();
    if (code == 0 || key.key() == Qt::Key_unknown)
        setKeySequence(QKeySequence());
    else
        setKeySequence(QKeySequence(key));
}
