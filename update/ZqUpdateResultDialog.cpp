/*
 * Shows the outcome of an update check in a single non-modal window whose buttons open web pages.
 * showFor creates the window or reuses the open one through s_current, then setTexts fills it. A
 * page button reads its address from m_texts at the moment of the click and goes through openPage
 * to ZQ_OpenWebAddress, which calls the injected opener or, without one, ZqShellOpen. webAddress
 * filters each address on this path, and a failed opening is reported inside the window.
 */
#include "update/ZqUpdateResultDialog.h"

#include "foundation/ZqTextEncoding.h"
#include "foundation/Zqutils_win.h"
#include "platform/ZqDesktopOpenFailure.h"
#include "platform/ZqShellOpen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A QPointer turns null by itself when the window is destroyed, so showFor then builds a new one
// instead of using a dangling pointer.
QPointer<ZqUpdateResultDialog> ZqUpdateResultDialog::s_current;

namespace {

// The address when it is an http or https one, else an empty one.
QUrl webAddress(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return QUrl();
    return url;
}

} // namespace

ZqUpdateResultDialog::ZqUpdateResultDialog(QWidget* parent, UrlOpener opener)
    : QDialog(parent), m_opener(std::move(opener))
{
    setObjectName("updateResultDialog");
    setModal(false);
    setSizeGripEnabled(true);

    m_message = new QLabel(this);
    m_message->setObjectName("messageLabel");
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Says why a page could not be opened, with its address to open by hand.
    m_openFailure = new QLabel(this);
    m_openFailure->setObjectName("openFailureLabel");
    m_openFailure->setTextFormat(Qt::PlainText);
    m_openFailure->setWordWrap(true);
    m_openFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until openPage has a failure to report.
    m_openFailure->hide();

    m_whatsNewLabel = new QLabel("WHAT'S NEW:", this);
    m_whatsNewLabel->setObjectName("whatsNewLabel");

    m_whatsNew = new QPlainTextEdit(this);
    m_whatsNew->setObjectName("whatsNewText");
    m_whatsNew->setReadOnly(true);
    m_whatsNew->setMinimumSize(420, 220);

    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("okButton");
    m_ok->setDefault(true);
    m_updateTool = new QPushButton("Get the Update Tool", this);
    m_updateTool->setObjectName("updateToolButton");
    m_webPage = new QPushButton("Visit Web Page", this);
    m_webPage->setObjectName("webPageButton");
    m_close = new QPushButton("Close", this);
    m_close->setObjectName("closeButton");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_webPage);
    buttons->addWidget(m_updateTool);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_openFailure);
    layout->addWidget(m_whatsNewLabel);
    // The stretch factor gives the extra height to the what's-new box when the window is enlarged.
    layout->addWidget(m_whatsNew, 1);
    layout->addLayout(buttons);

    // done() also deletes the window when WA_DeleteOnClose is set, as showFor does. ResultClose is
    // 8, so the Close button stays distinct from Escape, which ends a QDialog with 0.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(ResultOk); });
    connect(m_close, &QPushButton::clicked, this, [this] { done(ResultClose); });
    connect(m_webPage, &QPushButton::clicked, this, [this] {
        openPage(m_texts.alternativePage.empty() ? m_texts.webPage : m_texts.alternativePage);
    });
    connect(m_updateTool, &QPushButton::clicked, this, [this] { openPage(m_texts.updateToolPage); });
}

QString ZqUpdateResultDialog::displayText(const std::string& bytes)
{
    // The loop is needed because one replace pass does not look at its own output: "a\r\r\nb"
    // becomes "a\r\nb" in the first pass and "a\nb" in the second. Lone CRs are turned last, since
    // doing it first would make two line breaks out of each CR LF.
    QString text = QString::fromStdString(ZQ_DecodeTextToUtf8(bytes));
    while (text.contains(QLatin1String("\r\n")))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

void ZqUpdateResultDialog::setTexts(const ZqUpdateResultTexts& texts)
{
    // The addresses are kept as received because the buttons read them on each click; new texts in
    // an open window therefore change where its buttons lead.
    m_texts = texts;
    setWindowTitle(displayText(texts.title));
    m_message->setText(displayText(texts.message));
    m_whatsNew->setPlainText(displayText(texts.whatsNew));
    // Visibility depends on webPage alone; alternativePage only changes the target of the button.
    m_webPage->setVisible(!texts.webPage.empty());
    m_updateTool->setVisible(!texts.updateToolPage.empty());
}

void ZqUpdateResultDialog::openPage(const std::string& address)
{
    // An address that webAddress refuses does not count as failed, so no message appears for it. A
    // later success hides the message of an earlier failure.
    const bool failed = !webAddress(address).isEmpty() && !ZQ_OpenWebAddress(address, m_opener);
    if (failed)
        m_openFailure->setText(ZqDesktopOpenAddressFailureText(QString::fromStdString(address)));
    m_openFailure->setVisible(failed);
}

ZqUpdateResultDialog* ZqUpdateResultDialog::current()
{
    return s_current.data();
}

// The owner matters only when the window is created; an already open one keeps its first parent.
ZqUpdateResultDialog* ZqUpdateResultDialog::showFor(QWidget* owner, const ZqUpdateResultTexts& texts)
{
    if (!s_current) {
        s_current = new ZqUpdateResultDialog(owner);
        s_current->setAttribute(Qt::WA_DeleteOnClose);
    }
    ZqUpdateResultDialog* dialog = s_current.data();
    dialog->setTexts(texts);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

void ZQ_ShowUpdateResultDialog(QWidget* owner, std::string webPage, std::string updateToolPage,
                               std::string alternativePage, std::string title, std::string message,
                               std::string whatsNew)
{
    // The braces fill ZqUpdateResultTexts by position. All six members are strings, so a changed
    // order here or in the struct would still compile and put texts in the wrong places.
    ZqUpdateResultDialog::showFor(owner,
                                  {std::move(webPage), std::move(updateToolPage), std::move(alternativePage),
                                   std::move(title), std::move(message), std::move(whatsNew)});
}

bool ZQ_OpenWebAddress(const std::string& address, const ZqUpdateResultDialog::UrlOpener& opener)
{
    const QUrl url = webAddress(address);
    if (url.isEmpty())
        return false;
    // The desktop's opener, watched: one that fails later is reported too.
    return opener ? opener(url)
                  : ZqShellOpen(url.toString(QUrl::FullyEncoded).toStdString(), {}, std::string()) ==
                        ZQ_SHELL_OPEN_OK;
}
