#pragma once

#include <QComboBox>

#include <cstdint>

// A drop-down of colours holding a Windows colour number (system colours
// included), with a last item that opens the colour dialog.
class ZqColorPickCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ZqColorPickCombo(QWidget* parent = nullptr);

    int32_t ActiveColor() const { return m_color; }
    void SetActiveColor(int32_t color);
    QColor ActiveQColor() const;

Q_SIGNALS:
    void ActiveColorChanged(int32_t color);

private:
    void AddColorItem(int32_t color, const QString& name);
    void OnActivated(int index);

    int32_t m_color = 0;
    int m_customIndex = -1;
};
