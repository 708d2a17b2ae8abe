// The Windows shell's part in the tests under Wine, done through the
// system's own calls: shortcuts (.lnk) read with IShellLink and opened with
// ShellExecuteEx as the Start menu opens them, the user's Documents folder,
// and programs started as Explorer starts them, without standard handles.
//
//   shell show LINK               prints the target, arguments, start folder and icon, one per line
//   shell open LINK               opens the shortcut as a click in the Start menu does
//   shell documents               prints the user's Documents folder
//   shell run PROGRAM [ARGS...]   runs the program with no standard input or output, prints the text of
//                                 each message box it shows and answers it with OK; exits with its status
//
// Exits 0 on success, 1 with the system's reason otherwise.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int fail(const char* what, HRESULT result)
{
    std::fprintf(stderr, "shell: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

void printUtf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
}

int show(const wchar_t* link)
{
    IShellLinkW* shortcut = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&shortcut));
    if (FAILED(result))
        return fail("CoCreateInstance(ShellLink)", result);
    IPersistFile* file = nullptr;
    result = shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result))
        result = file->Load(link, STGM_READ);
    if (FAILED(result))
        return fail("loading the shortcut", result);
    wchar_t target[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {}, icon[MAX_PATH] = {};
    int iconIndex = 0;
    shortcut->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    shortcut->GetArguments(arguments, 1024);
    shortcut->GetWorkingDirectory(folder, MAX_PATH);
    shortcut->GetIconLocation(icon, MAX_PATH, &iconIndex);
    printUtf8(target);
    printUtf8(arguments);
    printUtf8(folder);
    printUtf8((std::wstring(icon) + L"," + std::to_wstring(iconIndex)).c_str());
    file->Release();
    shortcut->Release();
    return 0;
}

int open(const wchar_t* link)
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = link;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        return fail("ShellExecuteEx", HRESULT_FROM_WIN32(GetLastError()));
    return 0;
}

int documents()
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
    if (FAILED(result))
        return fail("SHGetKnownFolderPath(Documents)", result);
    printUtf8(path);
    CoTaskMemFree(path);
    return 0;
}

// The text of a message box: that of its static controls (the icon's has none).
std::wstring boxText(HWND box)
{
    std::wstring text;
    EnumChildWindows(
        box,
        [](HWND control, LPARAM into) -> BOOL {
            wchar_t kind[16] = {};
            GetClassNameW(control, kind, 16);
            wchar_t part[4096] = {};
            if (_wcsicmp(kind, L"Static") == 0 && GetWindowTextW(control, part, 4096) > 0)
                *reinterpret_cast<std::wstring*>(into) += part;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// A message box (dialog class #32770) on show in the process, or null.
HWND messageBoxOf(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(into);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t kind[16] = {};
            GetClassNameW(window, kind, 16);
            if (owner == s.process && IsWindowVisible(window) && std::wcscmp(kind, L"#32770") == 0) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Explorer starts a GUI program with no standard handles: whatever it
// prints goes nowhere, so it shows it in a message box instead.
int runWithoutOutput(int argc, wchar_t* argv[])
{
    std::wstring commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine += (i ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; // all three left null
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(argv[0], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return fail("CreateProcess", HRESULT_FROM_WIN32(GetLastError()));
    // A minute at most for the program to end, each box answered once.
    HWND answered = nullptr;
    for (int tick = 0; tick < 600 && WaitForSingleObject(started.hProcess, 100) == WAIT_TIMEOUT; ++tick) {
        const HWND box = messageBoxOf(started.dwProcessId);
        if (!box || box == answered)
            continue;
        std::printf("message box: ");
        printUtf8(boxText(box).c_str());
        std::fflush(stdout);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        answered = box;
    }
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return static_cast<int>(status);
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc == 2 && std::wcscmp(argv[1], L"documents") == 0)
        return documents();
    if (argc >= 3 && std::wcscmp(argv[1], L"run") == 0)
        return runWithoutOutput(argc - 2, argv + 2);
    if (argc != 3 || (std::wcscmp(argv[1], L"show") != 0 && std::wcscmp(argv[1], L"open") != 0)) {
        std::fprintf(stderr, "usage: shell show|open LINK | shell documents | shell run PROGRAM [ARGS...]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = std::wcscmp(argv[1], L"show") == 0 ? show(argv[2]) : open(argv[2]);
    CoUninitialize();
    return status;
}
