#pragma once

#include <QKeySequenceEdit>

// A hot-key field that takes one key with its modifiers. HotKey is the code
// settings files store (key code in the low byte with the shift, control and
// alt flags); 0 means none.
class THotKeyEdit : public QKeySequenceEdit {
    Q_OBJECT
    Q_PROPERTY(int HotKey READ HotKey WRITE SetHotKey NOTIFY hotKeyChanged USER true)

public:
    explicit THotKeyEdit(QWidget* parent = nullptr);

    int HotKey() const;
    void SetHotKey(int code);

Q_SIGNALS:
    void hotKeyChanged(int code);
};
