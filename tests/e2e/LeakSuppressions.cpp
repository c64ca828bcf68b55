// Under LeakSanitizer: the PulseAudio client library (probed by the device
// monitor and the players' audio sinks) and the D-Bus client library (Qt's
// desktop integration) keep what they allocated until the process ends.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\nleak:libdbus-1.so\n";
}
