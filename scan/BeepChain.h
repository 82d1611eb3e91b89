#pragma once
// The capture beep: a tone played directly, the system sounds as fallbacks
// in a fixed order, and a diagnosis of the sound system when all fail. A
// failed beep never stops a capture.
#include <functional>

// 1 played, 0 failed: a 16-bit mono tone at 44,100 Hz through the wave-out
// device (amplitude 9830.1), waiting until it has played.
int ForcePlayBeep(int frequencyHz, int durationMs, bool log = true);
// 1 when the sound service runs, the volume is not 0 (when readable) and an
// output device exists; 0 otherwise. Every finding is logged.
int CheckAudioSystemStatus(bool log = true);

// The ways to beep, in the order they are tried, and the diagnosis.
struct BeepMethods {
    std::function<bool()> forcePlay;                   // ForcePlayBeep(800, 200)
    std::function<bool(const char* alias)> playAlias;  // PlaySound of an alias
    std::function<bool()> beep;                        // Beep(800, 200)
    std::function<bool()> messageBeep;                 // MessageBeep(MB_ICONINFORMATION)
    std::function<int()> checkAudio;                   // CheckAudioSystemStatus
    std::function<bool()> beepEnabled;                 // the system's beep switch
    std::function<unsigned()> volume;                  // wave-out volume (0 when unreadable)
    std::function<unsigned()> lastError;
};
BeepMethods SystemBeepMethods();

// The chain for one capture: on the first use the diagnosis runs first
// (and firstUse is cleared). Returns the method that played: 0 the tone,
// 1..3 the three aliases, 4 Beep, 5 MessageBeep; -1 when all failed (the
// diagnosis and one line of advice are logged).
int RunBeepChain(const BeepMethods& methods, bool* firstUse);

// The capture beep on a worker thread (the user-interface thread never
// waits for it), with the system's methods and the process's first-use flag.
void StartCaptureBeep();
