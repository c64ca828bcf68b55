/*
 * Fills a combo box with named colour swatches and keeps the chosen colour number in m_color. User
 * picks arrive in OnActivated, which passes them to SetActiveColor, the one place that changes
 * m_color and emits the signal. Colours not yet listed are inserted above the "Custom..." item,
 * whose position m_customIndex tracks.
 */
#include "app/settings/ZqColorPickCombo.h"

#include "app/settings/ZqVclColor.h"

#include <QColorDialog>
#include <QPixmap>

namespace {

constexpr struct {
    int32_t color;
    const char* name;
} kNamedColors[] = {
    {ZqVclColor::clBlack, "Black"}, {ZqVclColor::clMaroon, "Maroon"},   {ZqVclColor::clGreen, "Green"},
    {ZqVclColor::clOlive, "Olive"}, {ZqVclColor::clNavy, "Navy"},       {ZqVclColor::clPurple, "Purple"},
    {ZqVclColor::clTeal, "Teal"},   {ZqVclColor::clGray, "Gray"},       {ZqVclColor::clSilver, "Silver"},
    {ZqVclColor::clRed, "Red"},     {ZqVclColor::clLime, "Lime"},       {ZqVclColor::clYellow, "Yellow"},
    {ZqVclColor::clBlue, "Blue"},   {ZqVclColor::clFuchsia, "Fuchsia"}, {ZqVclColor::clAqua, "Aqua"},
    {ZqVclColor::clWhite, "White"},
};

} // namespace

ZqColorPickCombo::ZqColorPickCombo(QWidget* parent) : QComboBox(parent)
{
    for (const auto& c : kNamedColors)
        AddColorItem(c.color, QString::fromLatin1(c.name));
    addItem(tr("Custom..."));
    // Set only after the named colours are in, because AddColorItem appends while the index is
    // negative and inserts before it afterwards.
    m_customIndex = count() - 1;
    setCurrentIndex(0);
    // activated fires for user choices only, so setCurrentIndex in SetActiveColor does not call
    // back into OnActivated.
    connect(this, &QComboBox::activated, this, &ZqColorPickCombo::OnActivated);
}

void ZqColorPickCombo::AddColorItem(int32_t color, const QString& name)
{
    QPixmap swatch(16, 16);
    const QColor q = ZQ_TColorToQColor(color);
    swatch.fill(q.isValid() ? q : QColor(Qt::transparent));
    const int at = m_customIndex < 0 ? count() : m_customIndex;
    insertItem(at, QIcon(swatch), name, QVariant::fromValue<int>(color));
    // The insertion pushed the custom item down by one.
    if (m_customIndex >= 0)
        ++m_customIndex;
}

QColor ZqColorPickCombo::ActiveQColor() const
{
    return ZQ_TColorToQColor(m_color);
}

void ZqColorPickCombo::SetActiveColor(int32_t color)
{
    int index = findData(QVariant::fromValue<int>(color));
    if (index < 0) {
        // A top byte of 0xFF marks a system colour, so 0xFF000005 is named "System colour 5"; a
        // plain 0x000001 is named "#010000".
        const auto u = static_cast<uint32_t>(color);
        const QString name = (u & 0xFF000000u) == 0xFF000000u ? tr("System colour %1").arg(u & 0xFF)
                                                              : ZQ_TColorToQColor(color).name();
        AddColorItem(color, name);
        index = findData(QVariant::fromValue<int>(color));
    }
    setCurrentIndex(index);
    // The selection is set even for an unchanged colour, but the signal is sent only on a real
    // change.
    if (color != m_color) {
        m_color = color;
        Q_EMIT ActiveColorChanged(color);
    }
}

void ZqColorPickCombo::OnActivated(int index)
{
    if (index == m_customIndex) {
        const QColor chosen = QColorDialog::getColor(ActiveQColor(), this);
        // A cancelled dialog returns an invalid colour. Reselecting m_color then moves the box off
        // "Custom...".
        if (chosen.isValid())
            SetActiveColor(ZQ_QColorToTColor(chosen));
        else
            SetActiveColor(m_color); // back to the colour held
        return;
    }
    SetActiveColor(itemData(index).toInt());
}
