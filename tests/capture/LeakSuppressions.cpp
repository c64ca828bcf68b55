// Under LeakSanitizer: the PulseAudio client library keeps what it allocated
// when the device monitor probes a machine without a sound server.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n";
}
