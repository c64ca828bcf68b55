#pragma once

// Test hook of the file helpers in ZqFileIo: makes one chosen step of the
// writes that follow fail with a chosen errno (ENOSPC, EIO, EDQUOT...), so
// that tests can check what every save does when the disk fills up or goes
// away half-way. Unarmed it costs one relaxed atomic load per step.
// Create is the making of a new file or folder; Truncate and DataSync are
// ftruncate and fdatasync.
enum class ZqWriteStep { Write, Fsync, Rename, Close, SyncFolder, Create, Truncate, DataSync };

class ZqWriteFaults {
public:
    // The nth call (1: the next one) of step from now on fails with err;
    // every other call goes through. With times > 1 that many calls from the
    // nth on fail, with times < 0 every one (a drive that is gone). Any
    // other step armed before is disarmed.
    static void Arm(ZqWriteStep step, int nth, int err, int times = 1);
    // Arms step as Arm does, but keeps the steps armed before.
    static void ArmAlso(ZqWriteStep step, int nth, int err, int times = 1);
    // Every call of step waits ms first (a slow disk); 0 ends it. Independent
    // of Arm and Disarm.
    static void SetDelay(ZqWriteStep step, int ms);
    // Every call of step from now on waits until Release (a drive that stops
    // answering, as a frozen or hung one does). Independent of Arm and Disarm.
    static void Block(ZqWriteStep step);
    // Lets every held call go on and ends all blocks.
    static void Release();
    // How many calls are being held now.
    static int Held();
    static void Disarm();
    // Whether an armed fault has been injected since it was armed.
    static bool Fired();
    // Called by the file helpers before each step (after its delay or
    // block): the errno to fail with, or 0.
    static int Take(ZqWriteStep step);
};
