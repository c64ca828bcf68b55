#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>

#include <cstdio>

// An application that times every event it hands out from the outermost
// event loop. With STALL_TRACE set in the environment each one that holds
// the GUI thread longer than 4 ms is printed with its receiver and the
// event's type, to find what a stall the StallMeter saw was made of.
class TurnTracer : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_trace || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const QEvent::Type type = event->type();
        const char* cls = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        const qint64 ns = clock.nsecsElapsed();
        if (ns > 4'000'000) {
            const char* typeName = QEvent::staticMetaObject.enumerator(QEvent::staticMetaObject.indexOfEnumerator("Type"))
                                       .valueToKey(int(type));
            std::fprintf(stderr, "turn %.1f ms at %.3f s: %s \"%s\" %s\n", ns / 1e6, m_since.nsecsElapsed() / 1e9,
                         cls, qPrintable(name), typeName ? typeName : "?");
        }
        return result;
    }

private:
    const bool m_trace = qEnvironmentVariableIsSet("STALL_TRACE");
    int m_depth = 0;
    QElapsedTimer m_since = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};
