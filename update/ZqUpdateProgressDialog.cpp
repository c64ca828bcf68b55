#include "update/ZqUpdateProgressDialog.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <thread>

QPointer<ZqUpdateProgressDialog> ZqUpdateProgressDialog::s_current;
bool ZqUpdateProgressDialog::s_running = false;

ZqUpdateProgressDialog::ZqUpdateProgressDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("updateProgressDialog");
    m_text = new QLabel(this);
    m_text->setObjectName("progressText");
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("cancelButton");
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(bar);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

ZqUpdateProgressDialog* ZqUpdateProgressDialog::current()
{
    return s_current.data();
}

bool ZqUpdateProgressDialog::Run(QWidget* owner, const QString& caption, const QString& text,
                                 const Work& work)
{
    // The events handled while waiting may ask for another check.
    if (s_running) {
        if (s_current) {
            s_current->raise();
            s_current->activateWindow();
        }
        return false;
    }
    s_running = true;

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    QEventLoop loop;
    // The window belongs to the owner, which may go while we wait.
    QPointer<ZqUpdateProgressDialog> dialog = new ZqUpdateProgressDialog(owner);
    dialog->setWindowTitle(caption);
    dialog->m_text->setText(text);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::rejected, &loop, [&] {
        cancel = true;
        loop.quit();
    });
    QObject::connect(dialog, &QObject::destroyed, &loop, [&] {
        cancel = true;
        loop.quit();
    });
    s_current = dialog;

    std::thread worker([&] {
        work(cancel);
        done = true;
        // Queued to the loop, which outlives the thread: it is joined below.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!caption.isEmpty())
        dialog->show();
    loop.exec();
    // Left early (Cancel, the owner closed, the application quitting): the
    // downloads stop at once and their outcome is not used.
    if (!done)
        cancel = true;
    worker.join();

    const bool finished = !cancel.load();
    if (dialog) {
        dialog->hide();
        delete dialog.data();
    }
    s_running = false;
    return finished;
}
