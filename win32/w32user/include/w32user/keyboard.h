// The keyboard: virtual keys of the Japanese 106-key layout, the key state
// that follows the retrieved input messages, the asynchronous state that
// follows the keys themselves, and the translation of key messages into
// characters.
#pragma once

#include "w32base/types.h"

ZUN_DECLARE_HANDLE(HKL);

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_KANA 0x15
#define VK_JUNJA 0x17
#define VK_FINAL 0x18
#define VK_KANJI 0x19
#define VK_ESCAPE 0x1B
#define VK_CONVERT 0x1C
#define VK_NONCONVERT 0x1D
#define VK_ACCEPT 0x1E
#define VK_MODECHANGE 0x1F
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA       // ':' and '*' on the 106-key layout
#define VK_OEM_PLUS 0xBB    // ';' and '+'
#define VK_OEM_COMMA 0xBC   // ',' and '<'
#define VK_OEM_MINUS 0xBD   // '-' and '='
#define VK_OEM_PERIOD 0xBE  // '.' and '>'
#define VK_OEM_2 0xBF       // '/' and '?'
#define VK_OEM_3 0xC0       // '@' and '`'
#define VK_OEM_4 0xDB       // '[' and '{'
#define VK_OEM_5 0xDC       // the yen key: '\' and '|'
#define VK_OEM_6 0xDD       // ']' and '}'
#define VK_OEM_7 0xDE       // '^' and '~'
#define VK_OEM_102 0xE2     // the ro key: '\' and '_'
#define VK_PROCESSKEY 0xE5
#define VK_PACKET 0xE7
#define VK_OEM_ATTN 0xF0     // Eisu (caps) key
#define VK_OEM_FINISH 0xF1   // katakana
#define VK_OEM_COPY 0xF2     // hiragana
#define VK_OEM_AUTO 0xF3     // hankaku/zenkaku: to half width
#define VK_OEM_ENLW 0xF4     // hankaku/zenkaku: to full width
#define VK_OEM_BACKTAB 0xF5  // roman/kana
#define VK_ATTN 0xF6
#define VK_CRSEL 0xF7
#define VK_EXSEL 0xF8
#define VK_EREOF 0xF9
#define VK_PLAY 0xFA
#define VK_ZOOM 0xFB
#define VK_NONAME 0xFC

// Map kinds of MapVirtualKey.
#define MAPVK_VK_TO_VSC 0u
#define MAPVK_VSC_TO_VK 1u
#define MAPVK_VK_TO_CHAR 2u

W32API SHORT WINAPI GetKeyState(int nVirtKey);
W32API SHORT WINAPI GetAsyncKeyState(int vKey);
W32API BOOL WINAPI GetKeyboardState(PBYTE lpKeyState);
W32API BOOL WINAPI SetKeyboardState(LPBYTE lpKeyState);
W32API UINT WINAPI MapVirtualKeyA(UINT uCode, UINT uMapType);
W32API HKL WINAPI GetKeyboardLayout(DWORD idThread);
W32API int WINAPI GetKeyboardType(int nTypeFlag);

#define MapVirtualKey MapVirtualKeyA
