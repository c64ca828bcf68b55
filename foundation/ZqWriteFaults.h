#pragma once

// Test hook of the file helpers in ZqFileIo: makes one chosen step of the
// writes that follow fail with a chosen errno (ENOSPC, EIO, EDQUOT...), so
// that tests can check what every save does when the disk fills up or goes
// away half-way. Unarmed it costs one relaxed atomic load per step.
enum class ZqWriteStep { Write, Fsync, Rename, Close, SyncFolder };

class ZqWriteFaults {
public:
    // The nth call (1: the next one) of step from now on fails with err;
    // every other call goes through. With times > 1 that many calls from the
    // nth on fail, with times < 0 every one (a drive that is gone).
    static void Arm(ZqWriteStep step, int nth, int err, int times = 1);
    // Every call of step waits ms first (a slow disk); 0 ends it. Independent
    // of Arm and Disarm.
    static void SetDelay(ZqWriteStep step, int ms);
    static void Disarm();
    // Whether the armed fault has been injected since Arm.
    static bool Fired();
    // Called by the file helpers before each step (after its delay): the
    // errno to fail with, or 0.
    static int Take(ZqWriteStep step);
};
