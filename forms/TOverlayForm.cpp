/*
 * Runs a frameless window that stays on top and stacks a background picture, a video panel, three
 * text labels and a button panel. Lasting texts are kept in two strings, temporary ones go
 * straight to the labels, and a single timer puts the kept texts back. The button bar is owned
 * here but driven through an interface, and the window also works with no bar set. When the window
 * or the button panel changes size, the children are placed first and OnResized is called
 * afterwards.
 */
#include "forms/TOverlayForm.h"

#include "forms/TOverlayPicture.h"
#include "forms/TTextOutlineEffect.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>

namespace {

// Operators type line breaks as a backslash followed by n.
QString WithLineBreaks(QString text)
{
    // The pattern is two characters, a backslash and an n, so typing one\ntwo gives two lines,
    // while real line breaks already in the text stay as they are.
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

QLabel* MakeLabel(const char* name, const QString& caption, Qt::Alignment alignment, int pixelSize, bool bold,
                  const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps angle brackets in a typed message from being taken as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setWordWrap(true);
    // The labels cover large parts of the window, so mouse events have to pass through them to
    // what lies behind.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

void SetLabelColour(QLabel* label, const QColor& colour)
{
    // Works on a copy of the label's palette, so the roles other than the text colour keep their
    // values.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TOverlayForm::TOverlayForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("OverlayForm"));
    setWindowTitle(QStringLiteral("Subject"));
    // Only the main window's explicit activation, when it puts the window up,
    // takes the focus; a show after a frame change or a refresh does not.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    resize(903, 574);

    // Siblings stack in order of creation: the picture comes first and lies at the bottom, the
    // button panel comes after the labels and lies above them.
    AdvPictureOverlay = new TOverlayPicture(this);
    AdvPictureOverlay->hide();

    // The texts lie above the video, so a small screen never hides them.
    VidPanel = new QWidget(this);
    VidPanel->setObjectName(QStringLiteral("VidPanel"));
    VidPanel->setAutoFillBackground(true);
    QPalette black = VidPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    VidPanel->setPalette(black);
    VidPanel->hide();

    LabelTextTop = MakeLabel("LabelTextTop", QStringLiteral("Top"), Qt::AlignHCenter | Qt::AlignTop, 21,
                             false, Qt::black, this);
    LabelTextTop->setContentsMargins(10, 10, 10, 10);

    LabelTextBottom = MakeLabel("LabelTextBottom", QStringLiteral("Bottom"),
                                Qt::AlignHCenter | Qt::AlignBottom, 21, false, Qt::white, this);
    LabelTextBottom->setContentsMargins(10, 10, 10, 10);

    LabelGiantTimer = MakeLabel("LabelGiantTimer", QStringLiteral("GIANT TIMER"),
                                Qt::AlignHCenter | Qt::AlignBottom, 128, true, Qt::white, this);

    // Readable over any picture: a bright frame behind white text, a white
    // background behind a dark font.
    for (QLabel* label : {LabelTextTop, LabelTextBottom, LabelGiantTimer})
        label->setGraphicsEffect(new TTextOutlineEffect(label));

    PanelInnerButtons = new QFrame(this);
    PanelInnerButtons->setObjectName(QStringLiteral("PanelInnerButtons"));
    PanelInnerButtons->setFocusPolicy(Qt::StrongFocus);
    // The filter tells this window when the panel changes size, which can happen without the
    // window itself being resized.
    PanelInnerButtons->installEventFilter(this);
    SetPanelBevel(true);
    // Shown by UpdateButtonBar once the bar has a button to show.
    PanelInnerButtons->hide();

    AdvSmoothPanelTest = new QWidget(this);
    AdvSmoothPanelTest->setObjectName(QStringLiteral("AdvSmoothPanelTest"));
    AdvSmoothPanelTest->hide();

    TimerTempMessage = new QTimer(this);
    TimerTempMessage->setObjectName(QStringLiteral("TimerTempMessage"));
    TimerTempMessage->setInterval(4000);
    // A single-shot timer is already inactive when its timeout arrives, so TempMessageShown is
    // false from then on.
    TimerTempMessage->setSingleShot(true);
    connect(TimerTempMessage, &QTimer::timeout, this, &TOverlayForm::TimerTempMessageTimer);
}

TOverlayForm::~TOverlayForm()
{
    // The bar's buttons live in PanelInnerButtons; the bar goes first.
    m_bar.reset();
}

// ---- texts

void TOverlayForm::SetTopMessage(const QString& text)
{
    m_topMessage = WithLineBreaks(text);
    SetTopText(m_topMessage);
}

void TOverlayForm::SetBottomMessage(const QString& text)
{
    // Stored even while a temporary message is up. The label is left alone then, and the timeout
    // shows the new text.
    m_bottomMessage = WithLineBreaks(text);
    if (!TempMessageShown())
        SetBottomText(m_bottomMessage);
}

void TOverlayForm::ClearMessages()
{
    // The top label empties at once. A temporary bottom text stays until its time is up and then
    // gives way to the empty one.
    SetTopMessage(QString());
    SetBottomMessage(QString());
}

void TOverlayForm::ShowTempMessage(const QString& text)
{
    // Each message gets the full four seconds: one that arrives three seconds after another stays
    // until second seven.
    TimerTempMessage->stop();
    SetBottomText(WithLineBreaks(text));
    TimerTempMessage->start();
}

void TOverlayForm::ShowTempMessage(const QString& top, const QString& bottom)
{
    // The call for the bottom text also starts the timer that ends the top text. m_topMessage is
    // not touched, so the timeout can restore it.
    ShowTempMessage(bottom);
    SetTopText(WithLineBreaks(top));
}

void TOverlayForm::TimerTempMessageTimer()
{
    SetBottomText(m_bottomMessage);
    SetTopText(m_topMessage);
    TimerTempMessage->stop();
}

bool TOverlayForm::TempMessageShown() const
{
    // The running timer is the only record that a temporary message is up; there is no separate
    // flag to keep in step.
    return TimerTempMessage->isActive();
}

// Changes the label only. Text set this way without m_topMessage is lost at the next timeout,
// which writes the kept message again.
void TOverlayForm::SetTopText(const QString& text)
{
    LabelTextTop->setText(text);
}

void TOverlayForm::SetBottomText(const QString& text)
{
    LabelTextBottom->setText(text);
}

void TOverlayForm::SetGiantTimerText(const QString& text)
{
    LabelGiantTimer->setText(text);
    // An empty text hides the label, but a new text does not bring it back; that takes
    // ShowGiantTimer(true).
    if (text.isEmpty())
        LabelGiantTimer->hide();
}

void TOverlayForm::ShowGiantTimer(bool show)
{
    LabelGiantTimer->setVisible(show);
}

void TOverlayForm::SetTopTextColour(const QColor& colour)
{
    SetLabelColour(LabelTextTop, colour);
}

void TOverlayForm::SetBottomTextColour(const QColor& colour)
{
    SetLabelColour(LabelTextBottom, colour);
}

// ---- layout

void TOverlayForm::LayoutLabels(bool force)
{
    if (!m_layout.Needed(size(), force))
        return;
    PlaceButtonPanel();
    // The figures depend on the button panel's size as well as the window's, so the panel must
    // have its final size before this runs.
    const TSubjectLayoutFigures f = TSubjectLayout::Compute(size(), PanelInnerButtons->size());
    LabelGiantTimer->setGeometry(f.GiantTimer);
    LabelTextTop->setGeometry(f.TextTop);
    LabelTextBottom->setGeometry(f.TextBottom);
    if (AdvPictureOverlay->isVisible())
        AdvPictureOverlay->setGeometry(rect());
}

void TOverlayForm::PlaceButtonPanel()
{
    PanelInnerButtons->move(TSubjectLayout::ButtonPanelPosition(size(), PanelInnerButtons->size()));
    PanelInnerButtons->update();
}

void TOverlayForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Done here even for a hidden picture, since LayoutLabels resizes only a visible one and may
    // return early.
    AdvPictureOverlay->setGeometry(rect());
    LayoutLabels(false);
    if (OnResized)
        OnResized();
    update();
}

void TOverlayForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    LayoutLabels(false);
}

bool TOverlayForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelInnerButtons && event->type() == QEvent::Resize) {
        PlaceButtonPanel();
        // The bar's height is the video's limit.
        if (OnResized)
            OnResized();
    }
    // The event is only observed: it goes on to the panel, which still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// ---- button bar

void TOverlayForm::SetSubjectButtons(std::unique_ptr<TOverlayButtonBar> bar)
{
    // Takes ownership and destroys the former bar. A null bar is allowed and leaves the window
    // without one; a new bar is given the stored button size straight away.
    m_bar = std::move(bar);
    if (m_bar)
        m_bar->SetButtonSize(m_buttonWidth, m_buttonHeight, m_buttonMargin);
}

void TOverlayForm::SetButtonSize(int width, int height, int margin)
{
    m_buttonWidth = width;
    m_buttonHeight = height;
    m_buttonMargin = margin;
    if (m_bar)
        m_bar->SetButtonSize(width, height, margin);
}

void TOverlayForm::SetButtonDefinitions(const QString& text)
{
    m_buttonDefinitions = text;
    if (m_bar)
        m_bar->SetButtonDefinitions(text);
}

void TOverlayForm::RecreateButtons()
{
    // The order matters: the buttons must exist before the container can take their size and
    // before their states can be updated.
    if (m_bar)
        m_bar->RecreateButtons(PanelInnerButtons);
    LayoutButtons();
    UpdateButtonBar();
    // Pending events run inside this call, so handlers may re-enter the window before it returns.
    QApplication::processEvents();
}

void TOverlayForm::LayoutButtons()
{
    if (m_bar)
        m_bar->ResizeContainer();
    PlaceButtonPanel();
}

void TOverlayForm::PanelButtonsResize()
{
    LayoutButtons();
}

void TOverlayForm::UpdateButtonBar()
{
    // Without a bar this is false, and the panel is hidden like that of a bar with no button to
    // show.
    const bool shown = m_bar && m_bar->UpdateButtonStates();
    LayoutButtons();
    const bool controlsOption = RecordingControlsOption && RecordingControlsOption();
    // The bottom text is hidden in one case only: no button is shown and the controls option is
    // on. If the option callback is not set, the text stays visible.
    LabelTextBottom->setVisible(shown || !controlsOption);
    // isHidden reports the panel's own state. isVisible would also be false while the whole window
    // is hidden, and the comparison below would then see a change that did not happen.
    const bool wasShown = !PanelInnerButtons->isHidden();
    if (shown) {
        PanelInnerButtons->show();
        FocusButtonBar();
    } else {
        PanelInnerButtons->hide();
    }
    // A bar that came or went changes the room for the video.
    if (shown != wasShown && OnResized)
        OnResized();
    if (!shown)
        QApplication::processEvents();
}

void TOverlayForm::FocusButtonBar()
{
    if (isVisible() && PanelInnerButtons->isVisible())
        PanelInnerButtons->setFocus(Qt::OtherFocusReason);
}

// ---- background

void TOverlayForm::SetBackgroundImage(const QString& path)
{
    // The same path is not loaded twice, so a file changed on disk under the same name is not read
    // again until the path has been cleared or replaced.
    if (path == m_backgroundImageFile)
        return;
    if (path.isEmpty()) {
        m_backgroundImageFile.clear();
        return;
    }
    // The path is stored only after a successful load of a picture with some width, so a file that
    // fails is tried again on the next call.
    if (AdvPictureOverlay->LoadFromFile(path) && AdvPictureOverlay->Picture().width() > 0)
        m_backgroundImageFile = path;
}

void TOverlayForm::ApplyBackground(int mode, const QString& path)
{
    SetBackgroundImage(mode == 0 ? QString() : path);
    // Only modes 1 to 3 are cast to a picture position. Mode 0 has just cleared the path, and any
    // other value hides the picture even if its file was loaded.
    const bool picture = HasBackgroundImage() && mode >= 1 && mode <= 3;
    if (picture) {
        AdvPictureOverlay->SetPosition(TOverlayPicture::Position(mode));
        AdvPictureOverlay->setGeometry(rect());
        AdvPictureOverlay->show();
        // Keeps the picture beneath the video panel, the texts and the buttons, whatever was
        // raised before.
        AdvPictureOverlay->lower();
    } else {
        AdvPictureOverlay->hide();
    }
    SetPanelBevel(picture);
}

void TOverlayForm::SetBackgroundColour(const QColor& colour)
{
    QPalette palette = this->palette();
    // The Window role is what the automatic background fill set in the constructor paints with.
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    // The labels and panels keep their own colours.
    update();
}

void TOverlayForm::SetPanelBevel(bool bevel)
{
    PanelInnerButtons->setFrameShape(bevel ? QFrame::StyledPanel : QFrame::NoFrame);
    PanelInnerButtons->setFrameShadow(QFrame::Plain);
}

// ---- keys and closing

void TOverlayForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // 27 is the character code of Escape, the one key FormKeyPress reacts to; other keys go to
        // the base class.
        FormKeyPress(27);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TOverlayForm::FormKeyPress(int key)
{
    if (key == 27 && OnEscape)
        OnEscape();
}

void TOverlayForm::closeEvent(QCloseEvent* event)
{
    // The program only ever hides this window; a close comes from the window
    // manager (or a key the subject found) and is refused.
    event->ignore();
}

int ShowFormWithPopupParent(QWidget* parent, QWidget* form, bool modal)
{
    if (!form)
        return 0;
    // Without the Window flag, a form given a parent would become a child embedded in it instead
    // of a window of its own.
    const Qt::WindowFlags flags = form->windowFlags() | Qt::Window;
    if (form->parentWidget() != parent) {
        // setParent hides the widget, so a form that was on screen has to be shown again.
        const bool wasVisible = form->isVisible();
        form->setParent(parent, flags);
        if (wasVisible)
            form->show();
    }
    if (modal) {
        // A modal dialog blocks here and its result is returned. Any other widget only becomes
        // application modal, and the call returns 0 at once, as it does for a null form.
        if (auto* dialog = qobject_cast<QDialog*>(form))
            return dialog->exec();
        form->setWindowModality(Qt::ApplicationModal);
    }
    form->show();
    form->raise();
    return 0;
}
