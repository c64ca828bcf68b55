#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// What the status bar says. A plain message stays until another replaces it.
// A state message says how something stands (the subject window's monitor is
// missing, the viewer shows a file, a tool is being started) and also goes
// when that state ends, unless something else has been said since. A lasting
// message (where a take went) is one that the next ones would replace before
// anyone could read it: for a while they carry it behind them.
class ZqStatusLine {
public:
    enum class State { None, SubjectMonitorMissing, ViewerFile, ToolRun };
    // Milliseconds of a steady clock.
    using Clock = std::function<std::int64_t()>;

    explicit ZqStatusLine(std::function<void(const QString&)> show, Clock now = {});

    void Say(const QString& text) { Put(State::None, text); }
    void SayWhile(State state, const QString& text) { Put(state, text); }
    // The next lines carry carried behind them (text itself when empty).
    void SayLasting(const QString& text, int holdMs, const QString& carried = {});
    // Shows again what stands, without a lasting message whose time is over.
    void Refresh();
    // The state is over: its message goes if it is still the one shown.
    void End(State state);

    // The message said last, and its state.
    const QString& Text() const { return m_text; }
    State Shown() const { return m_state; }

private:
    void Put(State state, const QString& text);

    std::function<void(const QString&)> m_show;
    Clock m_now;
    QString m_text;
    State m_state = State::None;
    QString m_lastingSaid;
    QString m_lasting;
    std::int64_t m_lastingUntil = 0;
};
