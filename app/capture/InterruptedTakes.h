#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace orvanta::capture {
class TakeJournal;
}

// At start-up: every take whose journal note a crash left behind is repaired
// (or removed when it holds nothing usable), gets its data file when it has
// none, and loses its note. A take that cannot be looked at now (its drive is
// away, its folder cannot be read, the repair could not write) keeps its note
// for the next start; a note held by a running recording is not touched.
// Only the very file a note names is repaired or removed: another file that
// has its name now is left as it is, and the note goes. Each take gives one
// line for the operator.
class InterruptedTakes {
public:
    struct Report {
        QString file;
        QString text;
        bool recovered = false;
    };

    // checking hears of each take before it is looked at (its place among
    // count, from 1), reported of each report as it is made; both run on
    // the calling thread.
    static std::vector<Report>
    Recover(const orvanta::capture::TakeJournal& journal,
            const std::function<void(const QString& file, int index, int count)>& checking = {},
            const std::function<void(const Report& report)>& reported = {});
};
