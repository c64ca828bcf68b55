#pragma once

#include <QString>

namespace orvanta::test {

// A short AVI clip recorded by the real capture engine from its built-in test
// devices (320x240 at 30 frames/s), made once per test run; empty when the
// GStreamer elements are missing.
QString ViewerTestClip();

} // namespace orvanta::test
