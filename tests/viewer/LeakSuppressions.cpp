// Under LeakSanitizer: the PulseAudio client library keeps what it allocated
// when a clip is played with its sound.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so\n";
}
