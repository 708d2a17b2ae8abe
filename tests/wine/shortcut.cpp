// Reads and opens a Windows shortcut (.lnk) the way the Start menu does,
// through the shell's own IShellLink and ShellExecuteEx, for the installer
// test under Wine:
//
//   shortcut show LINK    prints the target, arguments, start folder and icon, one per line
//   shortcut open LINK    opens the shortcut as a click in the Start menu does
//   shortcut documents    prints the user's Documents folder
//
// Exits 0 on success, 1 with the system's reason otherwise.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int fail(const char* what, HRESULT result)
{
    std::fprintf(stderr, "shortcut: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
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

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc == 2 && std::wcscmp(argv[1], L"documents") == 0)
        return documents();
    if (argc != 3 || (std::wcscmp(argv[1], L"show") != 0 && std::wcscmp(argv[1], L"open") != 0)) {
        std::fprintf(stderr, "usage: shortcut show|open LINK | shortcut documents\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int status = std::wcscmp(argv[1], L"show") == 0 ? show(argv[2]) : open(argv[2]);
    CoUninitialize();
    return status;
}
