#pragma once

#include <QString>

#include <functional>

// What the status bar says. A plain message stays until another replaces it.
// A state message says how something stands (the subject window's monitor is
// missing, the viewer shows a file, a tool is being started) and also goes
// when that state ends, unless something else has been said since.
class ZqStatusLine {
public:
    enum class State { None, SubjectMonitorMissing, ViewerFile, ToolRun };

    explicit ZqStatusLine(std::function<void(const QString&)> show) : m_show(std::move(show)) {}

    void Say(const QString& text) { Put(State::None, text); }
    void SayWhile(State state, const QString& text) { Put(state, text); }
    // The state is over: its message goes if it is still the one shown.
    void End(State state);

    const QString& Text() const { return m_text; }
    State Shown() const { return m_state; }

private:
    void Put(State state, const QString& text);

    std::function<void(const QString&)> m_show;
    QString m_text;
    State m_state = State::None;
};
