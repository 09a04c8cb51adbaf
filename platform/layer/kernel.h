// Kernel services of our Win32 layer: private heaps, files, the program's
// linked resources, threads, Sleep and ExitProcess. Implemented over POSIX in
// platform/posix. See platform/CONTRACT.md for what callers rely on.
#pragma once

#include "platform/layer/types.h"

// --- Private heaps --------------------------------------------------------
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_ZERO_MEMORY 0x00000008

HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
BOOL WINAPI HeapDestroy(HANDLE hHeap);

// --- Files ----------------------------------------------------------------
#define GENERIC_READ 0x80000000u
#define FILE_SHARE_READ 0x00000001
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                            DWORD dwMoveMethod);
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WINAPI CloseHandle(HANDLE hObject);

// --- Resources of the program ---------------------------------------------
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
BOOL WINAPI FreeResource(HGLOBAL hResData);

// Our layer's own addition (no Win32 counterpart): adds an entry to the table
// of resources linked into the program. The program's entry registers its
// pack through it; a test may register entries of its own. The bytes are
// not copied and must outlive every use. Returns FALSE when the table is full.
BOOL layer_add_resource(LPCSTR type, LPCSTR name, const void* bytes, DWORD size);
// Also ours: registers every resource of the pack that a file's bytes
// (`file`, `size` bytes, kept for the run) carry after the program
// (posix/resource_pack.h), all or none: FALSE, registering nothing, when
// they carry none, or a damaged one, or more than the table has room for.
BOOL layer_add_pack_resources(const void* file, unsigned long long size);
// Also ours: layer_add_pack_resources on the running program's own file,
// mapped for the run.
BOOL layer_add_program_resources(void);
// Our addition for hosts whose resources arrive while the program runs (the
// web page fetches them): FindResourceA first calls `wait(type, name)`, which
// returns once that resource is registered or never will be. Null: no waiting.
void layer_set_resource_waiter(void (*wait)(LPCSTR type, LPCSTR name));

// --- Threads --------------------------------------------------------------
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
void WINAPI Sleep(DWORD dwMilliseconds);
DWORD WINAPI GetTickCount(void);
[[noreturn]] void WINAPI ExitProcess(UINT uExitCode);
