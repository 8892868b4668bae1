// Sounds and help, headless. Sounds are checked and, where the machine has a
// sound device, played; beeps and help requests are recorded for the test
// API, since there is nothing to hear or show.
#pragma once

#include "w32base/types.h"

#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
#define SND_MEMORY 0x0004u
#define SND_LOOP 0x0008u
#define SND_NOSTOP 0x0010u
#define SND_NOWAIT 0x00002000u
#define SND_ALIAS 0x00010000u
#define SND_ALIAS_ID 0x00110000u
#define SND_FILENAME 0x00020000u
#define SND_RESOURCE 0x00040004u
#define SND_PURGE 0x0040u
#define SND_APPLICATION 0x0080u

#define MB_SIMPLEBEEP 0xFFFFFFFFu

#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_INDEX 0x0003u
#define HELP_CONTENTS 0x0003u
#define HELP_HELPONHELP 0x0004u
#define HELP_SETINDEX 0x0005u
#define HELP_SETCONTENTS 0x0005u
#define HELP_CONTEXTPOPUP 0x0008u
#define HELP_FORCEFILE 0x0009u
#define HELP_KEY 0x0101u
#define HELP_COMMAND 0x0102u
#define HELP_PARTIALKEY 0x0105u
#define HELP_MULTIKEY 0x0201u
#define HELP_SETWINPOS 0x0203u
#define HELP_FINDER 0x000Bu

// Plays a RIFF/WAVE sound: a file found along the search path (the current
// folder, the Windows folder, the system folder, PATH), a sound of the
// sound scheme's alias table, or a sound in memory (SND_MEMORY). Fails for
// a sound that is missing or not a well-formed WAVE; SND_NODEFAULT only
// keeps the default sound from standing in, which this layer never plays.
// The call waits for the sound (SND_ASYNC does not wait). A null name stops
// nothing and succeeds.
W32API BOOL WINAPI sndPlaySoundA(LPCSTR lpszSound, UINT fuSound);
W32API BOOL WINAPI PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);
W32API BOOL WINAPI MessageBeep(UINT uType);
W32API BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration);
// Records the request; no help viewer exists, so nothing opens. HELP_QUIT
// and requests with a help file succeed.
W32API BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

// The test API: the sounds and help requests since the last call, one a
// line ("beep <freq> <ms>", "message-beep <type>", "sound <path>",
// "sound memory <bytes>", "help <file> <command> <data>"), copied into
// buffer (cut to size, always terminated) and forgotten. Returns the length
// of the whole text.
W32API DWORD ZunTestTakeSoundRecord(LPSTR buffer, DWORD size);

#define PlaySound PlaySoundA
#define WinHelp WinHelpA
