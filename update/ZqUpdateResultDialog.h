#pragma once

#include "update/ZqUpdateEnvironment.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The result of the built-in update check: the outcome, the what's-new text and
// buttons that open the program's pages. Remote texts are shown as plain text.
class ZqUpdateResultDialog : public QDialog {
    Q_OBJECT
public:
    // Opens an address; the default goes to the desktop's browser.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Result codes of the two closing buttons.
    enum { ResultOk = 1, ResultClose = 8 };

    explicit ZqUpdateResultDialog(QWidget* parent = nullptr, UrlOpener opener = {});

    void setTexts(const ZqUpdateResultTexts& texts);
    const ZqUpdateResultTexts& texts() const { return m_texts; }

    // The one dialog of the program: shown beside the owner, or brought to the
    // front with the new texts when it is already open.
    static ZqUpdateResultDialog* showFor(QWidget* owner, const ZqUpdateResultTexts& texts);
    static ZqUpdateResultDialog* current();

    // Turns CR LF and lone CR into LF for display.
    static QString displayText(const std::string& bytes);

private:
    void openPage(const std::string& address);

    ZqUpdateResultTexts m_texts;
    UrlOpener m_opener;
    QLabel* m_message = nullptr;
    QLabel* m_openFailure = nullptr;
    QLabel* m_whatsNewLabel = nullptr;
    QPlainTextEdit* m_whatsNew = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_updateTool = nullptr;
    QPushButton* m_webPage = nullptr;
    QPushButton* m_close = nullptr;

    static QPointer<ZqUpdateResultDialog> s_current;
};

// Shows the result dialog owned by owner (see ZqUpdateResultDialog::showFor).
void ZQ_ShowUpdateResultDialog(QWidget* owner, std::string webPage, std::string updateToolPage,
                               std::string alternativePage, std::string title, std::string message,
                               std::string whatsNew);

// Opens an http or https address in the desktop's browser; anything else is refused.
bool ZQ_OpenWebAddress(const std::string& address, const ZqUpdateResultDialog::UrlOpener& opener = {});
