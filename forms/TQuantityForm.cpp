/*
 * Builds a fixed-size, frameless modal question with five number buttons and a cancel button, and
 * records the answer in m_picker. A number button stores its tag and accepts, while every other
 * way of closing goes through done(), which records a cancel. Each change from hidden to shown
 * starts a new question and places the window before Qt shows it. The caller reads ChosenQuantity
 * after the dialog has closed.
 */
#include "forms/TQuantityForm.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QPushButton* MakeButton(const QString& caption, QSize size, int pixelSize, bool bold, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setFixedSize(size);
    QFont font = b->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    b->setFont(font);
    // Touch screens: the buttons take no keyboard focus of their own.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TQuantityForm::TQuantityForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("QuantityForm"));
    setWindowTitle(QStringLiteral("How Many?"));
    setFixedSize(495, 267);

    PanelBorder = new QFrame(this);
    PanelBorder->setObjectName(QStringLiteral("PanelBorder"));
    PanelBorder->setFrameShape(QFrame::Box);
    PanelBorder->setFrameShadow(QFrame::Plain);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(PanelBorder);

    SmoothPanel = new QFrame(PanelBorder);
    SmoothPanel->setObjectName(QStringLiteral("SmoothPanel"));
    SmoothPanel->setStyleSheet(QStringLiteral(
        "#SmoothPanel { border: 1px solid #8090b0; border-radius: 12px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f7fc, stop:1 #c9d6ea); }"));
    auto* border = new QVBoxLayout(PanelBorder);
    border->setContentsMargins(8, 8, 8, 8);
    border->addWidget(SmoothPanel);

    auto* caption = new QLabel(QStringLiteral(" QUESTION:"), SmoothPanel);
    caption->setObjectName(QStringLiteral("SmoothPanelCaption"));
    caption->setTextFormat(Qt::PlainText);
    QFont captionFont = caption->font();
    captionFont.setBold(true);
    caption->setFont(captionFont);

    MainTextLabel = new QLabel(QStringLiteral("How many copies do you want to print out?"), SmoothPanel);
    MainTextLabel->setObjectName(QStringLiteral("MainTextLabel"));
    MainTextLabel->setTextFormat(Qt::PlainText);
    MainTextLabel->setWordWrap(true);
    MainTextLabel->setAlignment(Qt::AlignCenter);
    QFont big = MainTextLabel->font();
    big.setPixelSize(24);
    big.setBold(true);
    MainTextLabel->setFont(big);
    QPalette navy = MainTextLabel->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    MainTextLabel->setPalette(navy);

    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    numbers->addStretch(1);
    for (int i = 0; i < 5; ++i) {
        // The button for 1 is larger than the rest. The row needs 89 + 4 * 73 + 4 * 10 = 421
        // pixels, and the fixed width of 495 less the margins of both panels (2 * 8 and 2 * 12)
        // leaves 455 before the frame lines, so larger buttons or wider gaps soon stop fitting.
        // The stretches at both ends share what remains.
        const QSize size = i == 0 ? QSize(89, 86) : QSize(73, 70);
        QPushButton* b = MakeButton(QString::number(i + 1), size, i == 0 ? 40 : 32, true, SmoothPanel);
        b->setObjectName(QStringLiteral("ButtonQuantity%1").arg(i + 1));
        // QuantityButtonPush reads the quantity from this property and not from the caption, so
        // the caption can change freely but the tag has to stay 1 to 5.
        b->setProperty("tag", i + 1);
        connect(b, &QPushButton::clicked, this, [this, b] { QuantityButtonPush(b); });
        ButtonQuantity[i] = b;
        numbers->addWidget(b, 0, Qt::AlignVCenter);
    }
    numbers->addStretch(1);

    ButtonCancel = MakeButton(QStringLiteral("CANCEL"), QSize(67, 35), 12, false, SmoothPanel);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ButtonCancel, &QPushButton::clicked, this, &TQuantityForm::ButtonCancelClick);

    auto* inner = new QVBoxLayout(SmoothPanel);
    inner->setContentsMargins(12, 6, 12, 10);
    inner->addWidget(caption);
    inner->addWidget(MainTextLabel, 1);
    inner->addLayout(numbers);
    inner->addSpacing(6);
    inner->addWidget(ButtonCancel, 0, Qt::AlignRight);
}

TQuantityForm::~TQuantityForm() = default;

void TQuantityForm::QuantityButtonPush(QPushButton* sender)
{
    if (PlayClickSound)
        PlayClickSound();
    // The choice has to be stored before accept(), which ends a modal exec() and lets the caller
    // read the answer.
    m_picker.Choose(sender->property("tag").toInt());
    accept();
}

void TQuantityForm::ButtonCancelClick()
{
    if (PlayClickSound)
        PlayClickSound();
    // reject() also arrives in done() with a result other than Accepted, so the cancel is recorded
    // on that path too.
    m_picker.Cancel();
    reject();
}

void TQuantityForm::done(int result)
{
    // Escape and the window manager's close end here without a button: CANCEL.
    if (result != QDialog::Accepted)
        m_picker.Cancel();
    QDialog::done(result);
}

void TQuantityForm::setVisible(bool visible)
{
    // Placed before the window exists on screen: on separate X screens a
    // window changes screens only while it is hidden.
    if (visible && !isVisible()) {
        // Runs only when the dialog goes from hidden to shown. A repeated setVisible(true) on a
        // visible dialog neither asks again nor moves the window.
        m_picker.Ask();
        FormShow();
    }
    QDialog::setVisible(visible);
}

void TQuantityForm::FormShow()
{
    QWidget* parent = parentWidget();
    // A hidden parent gives no useful place to centre on. FallbackParent is a QPointer, so it
    // reads as null once its window is destroyed, and the dialog then keeps the position it has.
    if (parent && !parent->isVisible())
        parent = FallbackParent;
    if (!parent)
        return;
    // The person who answers stands at the parent's screen.
    if (QScreen* screen = parent->screen())
        setScreen(screen);
    // Done after setScreen so that the position applies to the parent's screen. The size is
    // already known while the dialog is hidden because the constructor fixed it at 495 x 267.
    move(TQuantityPicker::CentreOn(parent->frameGeometry(), frameGeometry().size()));
}
