// The Windows C runtime's file calls with their text and binary modes: in
// text mode CR LF reads as LF, LF writes as CR LF, and Ctrl-Z ends the file
// for reading. Opens go through the layer's CreateFileA, so the share flags
// bind every open of every layer process, and names may be Windows paths.
// File descriptors are the runtime's own numbers, not Linux descriptors.
#pragma once

#include <cstdio>

#include "w32base/types.h"

#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000

#define _SH_DENYRW 0x10
#define _SH_DENYWR 0x20
#define _SH_DENYRD 0x30
#define _SH_DENYNO 0x40

#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080

// The runtime's errno values (those of the Windows C runtime).
#define ZUN_CRT_ENOENT 2
#define ZUN_CRT_EBADF 9
#define ZUN_CRT_EACCES 13
#define ZUN_CRT_EEXIST 17
#define ZUN_CRT_EINVAL 22
#define ZUN_CRT_EMFILE 24
#define ZUN_CRT_ENOSPC 28

// A file opened without _O_TEXT or _O_BINARY is in text mode, as the
// runtime's default _fmode has it. pmode (with _O_CREAT) is _S_IREAD,
// _S_IWRITE or both; without _S_IWRITE a new file is read-only.
W32API int _open(const char* filename, int oflag, int pmode);
W32API int _sopen(const char* filename, int oflag, int shflag, int pmode);
W32API int _read(int fd, void* buffer, unsigned int count);
W32API int _write(int fd, const void* buffer, unsigned int count);
W32API LONG _lseek(int fd, LONG offset, int origin);
W32API int _close(int fd);
W32API int _eof(int fd);
W32API int _setmode(int fd, int mode);

// Streams: mode is "r", "w" or "a", with "+" and "t" or "b" (text when
// neither). The stream reads and writes through the calls above.
W32API FILE* _fsopen(const char* filename, const char* mode, int shflag);
// fopen of the Windows runtime: _fsopen with _SH_DENYNO. (The C library's
// own fopen keeps its name and knows no text mode.)
W32API FILE* zun_crt_fopen(const char* filename, const char* mode);
// _stat: what the directory says of a file or folder, without opening it
// (so an unreadable file is described too). Names may be Windows or Linux
// paths; wildcards are refused (ENOENT). st_mode holds _S_IFDIR or _S_IFREG
// with _S_IREAD and, unless read-only, _S_IWRITE. (The time fields are left
// out: the C library's headers make their names macros.)
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000
struct _stat {
  unsigned int st_dev;
  unsigned short st_ino;
  unsigned short st_mode;
  short st_nlink;
  short st_uid;
  short st_gid;
  unsigned int st_rdev;
  LONG st_size;
};
W32API int _stat(const char* path, struct _stat* buffer);
// 0 when path exists and allows mode (0 exists, 2 write, 4 read, 6 both);
// -1 with ENOENT (no such file) or EACCES (a read-only file asked for
// writing).
W32API int _access(const char* path, int mode);

// Splits a Windows-form path into its drive ("C:"), folder (up to and with
// the last '\' or '/'), file name and extension (from the last '.' of the
// file name); a null part is not filled. The buffers hold _MAX_DRIVE,
// _MAX_DIR, _MAX_FNAME and _MAX_EXT bytes; longer parts are cut.
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256
W32API void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

// The runtime's errno after a failed call. errno is set to the same number
// (these values are the same on Linux).
W32API int zun_crt_errno(void);
