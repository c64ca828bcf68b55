#pragma once

// Test hook of the file helpers in ZqFileIo: makes one chosen step of the
// writes that follow fail with a chosen errno (ENOSPC, EIO, EDQUOT...), so
// that tests can check what every save does when the disk fills up or goes
// away half-way. Unarmed it costs one relaxed atomic load per step.
enum class ZqWriteStep { Write, Fsync, Rename, Close, SyncFolder };

class ZqWriteFaults {
public:
    // The nth call (1: the next one) of step from now on fails with err;
    // every other call goes through.
    static void Arm(ZqWriteStep step, int nth, int err);
    static void Disarm();
    // Whether the armed fault has been injected since Arm.
    static bool Fired();
    // Called by the file helpers before each step: the errno to fail with, or 0.
    static int Take(ZqWriteStep step);
};
