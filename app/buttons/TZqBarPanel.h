#pragma once

#include <QPixmap>
#include <QWidget>

// A "panel" line of a bar: a see-through box with an optional caption along
// its top and a centred picture; buttons placed with "parent" sit on it.
class TZqBarPanel : public QWidget {
    Q_OBJECT

public:
    explicit TZqBarPanel(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    const QString& Caption() const { return CaptionText; }
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return Fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString CaptionText;
    QPixmap Fill;
};
