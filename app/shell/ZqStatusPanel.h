#pragma once

#include <QString>
#include <QWidget>

// The status bar's one panel. Keeps the whole text it was given but shows it
// on one line: line breaks become blanks and a text wider than the panel is
// cut in the middle, so the start of a message and the end of a path stay in
// view. The whole text is then the tool tip.
class ZqStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit ZqStatusPanel(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString oneLine() const;
    void updateToolTip();

    QString m_text;
};
