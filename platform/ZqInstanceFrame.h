#pragma once

#include <QByteArray>
#include <QStringList>

// The message a later copy sends the running one: the argument count
// (quint32, big-endian), then per argument its UTF-8 length (quint32) and bytes.
namespace ZqInstanceFrame {

// Largest frame a sender can make; the reader drops anything longer.
qint64 maxBytes();

// The frame of the arguments, cut first as ZqSingleInstance::bounded cuts them.
QByteArray encode(const QStringList& arguments);

// True with the (bounded) arguments when bytes hold a complete frame. False
// while more bytes may complete it; false with error set when no more bytes
// can ever make it valid.
bool parse(const QByteArray& bytes, QStringList& arguments, bool& error);

} // namespace ZqInstanceFrame
