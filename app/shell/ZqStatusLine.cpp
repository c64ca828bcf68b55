/*
 * Composes the status bar text from the last message and a lasting one that trails it for a
 * limited time. Messages are stored by Put, which ends in Refresh, where m_show is called. No
 * timer runs here, so a lasting message goes at the first Refresh after its time is up.
 */
#include "app/shell/ZqStatusLine.h"

#include <chrono>

ZqStatusLine::ZqStatusLine(std::function<void(const QString&)> show, Clock now)
    : m_show(std::move(show)), m_now(std::move(now))
{
    if (!m_now)
        m_now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
}

void ZqStatusLine::Put(State state, const QString& text)
{
    m_state = text.isEmpty() ? State::None : state;
    m_text = text;
    Refresh();
}

void ZqStatusLine::SayLasting(const QString& text, int holdMs, const QString& carried)
{
    m_lastingSaid = text;
    m_lasting = carried.isEmpty() ? text : carried;
    m_lastingUntil = m_now() + holdMs;
    // Comes last because Put refreshes at once and needs the lasting fields set.
    Put(State::None, text);
}

void ZqStatusLine::Refresh()
{
    if (!m_lasting.isEmpty() && m_now() >= m_lastingUntil)
        m_lasting.clear();
    QString shown = m_text;
    // The lasting message is not repeated behind itself. "Saved" followed by "Ready" shows "Ready
    // |  Saved".
    if (!m_lasting.isEmpty() && m_text != m_lastingSaid)
        shown = m_text.isEmpty() ? m_lasting : m_text + QStringLiteral("  |  ") + m_lasting;
    if (m_show)
        m_show(shown);
}

void ZqStatusLine::End(State state)
{
    if (state != State::None && m_state == state)
        Put(State::None, QString());
}
