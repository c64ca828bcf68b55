#include "app/shell/ZqStatusLine.h"

void ZqStatusLine::Put(State state, const QString& text)
{
    m_state = text.isEmpty() ? State::None : state;
    m_text = text;
    if (m_show)
        m_show(text);
}

void ZqStatusLine::End(State state)
{
    if (state != State::None && m_state == state)
        Put(State::None, QString());
}
