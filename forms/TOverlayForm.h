#pragma once

#include "app/subject/TSubjectLayout.h"
#include "forms/TOverlayButtonBar.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;
class QTimer;
class TOverlayPicture;

// The subject window: a borderless, always-on-top window for the person in
// front of the camera, with a background colour or picture, a panel for the
// video, a top and a bottom text, a giant countdown, temporary messages and a
// button bar. Where it is shown and what video goes into VidPanel is the main
// window's business (TMainForm_secondary.cpp). Every text is plain text.
class TOverlayForm : public QWidget {
    Q_OBJECT

public:
    explicit TOverlayForm(QWidget* parent = nullptr);
    ~TOverlayForm() override;

    // ---- texts; a typed backslash followed by n becomes a line break
    void SetTopMessage(const QString& text);
    // Stored, and shown unless a temporary message is up.
    void SetBottomMessage(const QString& text);
    void ClearMessages();
    // Covers the bottom text for 4 s; a second one restarts the time.
    void ShowTempMessage(const QString& text);
    // Both texts for a while (a notice that replaces the call to action too).
    void ShowTempMessage(const QString& top, const QString& bottom);
    void TimerTempMessageTimer();
    bool TempMessageShown() const;
    const QString& TopMessage() const { return m_topMessage; }
    const QString& BottomMessage() const { return m_bottomMessage; }

    // Raw label setters (the capture alert mirrors itself through them).
    void SetTopText(const QString& text);
    void SetBottomText(const QString& text);
    // An empty text hides the giant timer; a text does not show it again.
    void SetGiantTimerText(const QString& text);
    void ShowGiantTimer(bool show);
    void SetTopTextColour(const QColor& colour);
    void SetBottomTextColour(const QColor& colour);

    // ---- layout
    void LayoutLabels(bool force);
    void PlaceButtonPanel();

    // ---- button bar (the form owns the bar)
    void SetSubjectButtons(std::unique_ptr<TOverlayButtonBar> bar);
    TOverlayButtonBar* SubjectButtons() const { return m_bar.get(); }
    void SetButtonSize(int width, int height, int margin);
    int ButtonWidth() const { return m_buttonWidth; }
    int ButtonHeight() const { return m_buttonHeight; }
    int ButtonMargin() const { return m_buttonMargin; }
    void SetButtonDefinitions(const QString& text);
    const QString& ButtonDefinitions() const { return m_buttonDefinitions; }
    void RecreateButtons();
    void LayoutButtons();
    void PanelButtonsResize();
    // Refreshes the buttons' state and shows the bar when one is shown.
    void UpdateButtonBar();
    // Gives the bar the keyboard focus inside this window; never activates
    // the window, so the operator's window keeps the focus.
    void FocusButtonBar();

    // ---- background
    void SetBackgroundImage(const QString& path);
    bool HasBackgroundImage() const { return !m_backgroundImageFile.isEmpty(); }
    const QString& BackgroundImageFile() const { return m_backgroundImageFile; }
    // mode: 0 none, 1 stretched, 2 stretched keeping the aspect, 3 tiled;
    // path already resolved (empty for none).
    void ApplyBackground(int mode, const QString& path);
    void SetBackgroundColour(const QColor& colour);

    // ---- hooks set by the main window (optional)
    // Esc was pressed.
    std::function<void()> OnEscape;
    // The window was resized (after the labels were laid out), or its
    // button bar came, went or changed size: the room for the video is new.
    std::function<void()> OnResized;
    // The option "Show recording control buttons (below video)".
    std::function<bool()> RecordingControlsOption;

    // ---- components
    TOverlayPicture* AdvPictureOverlay = nullptr;
    QLabel* LabelTextTop = nullptr;
    QLabel* LabelTextBottom = nullptr;
    QLabel* LabelGiantTimer = nullptr;
    QWidget* VidPanel = nullptr;
    QFrame* PanelInnerButtons = nullptr;
    QWidget* AdvSmoothPanelTest = nullptr;
    QTimer* TimerTempMessage = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormKeyPress(int key);
    void SetPanelBevel(bool bevel);

    std::unique_ptr<TOverlayButtonBar> m_bar;
    QString m_backgroundImageFile;
    QString m_bottomMessage;
    QString m_topMessage;
    QString m_buttonDefinitions;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    int m_buttonMargin = 0;
    TSubjectLayout m_layout;
};

// Shows form above parent (its transient parent): modal with the dialog's
// result, or not modal (0).
int ShowFormWithPopupParent(QWidget* parent, QWidget* form, bool modal);
