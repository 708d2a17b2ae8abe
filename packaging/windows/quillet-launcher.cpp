// Starts Quillet from the Start menu with its notes in the user's Documents
// folder: quillet.exe, beside this program, starts in the folder Quillet
// inside Documents (made when missing), so the notes live in
// Documents\Quillet\data. Windows refuses a shortcut whose start folder does
// not exist, so the shortcut starts this program, which makes the folder on
// the first start of each user. Started any other way, quillet.exe keeps the
// folder it was started in.
//
// Arguments are handed on to quillet.exe; so is the shortcut's window state.
// Those quillet.exe answers on the command line (--help, --version, an
// argument it refuses) need no notes folder: then nothing is made, and
// quillet.exe answers them in the folder the launcher was started in.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <string>

namespace {

// The system's own words for an error code (in the user's language).
std::wstring systemText(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"fout " + std::to_wstring(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    return text;
}

int fail(const std::wstring& what, DWORD code)
{
    const std::wstring text = what + L": " + systemText(code) + L".";
    MessageBoxW(nullptr, text.c_str(), L"Quillet", MB_OK | MB_ICONERROR);
    return 1;
}

// The user's Documents folder, wherever it was moved to; empty with the
// error code in `error` when Windows cannot tell.
std::wstring documentsFolder(DWORD& error)
{
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, &CoTaskMemFree);
    if (FAILED(result)) {
        error = HRESULT_CODE(result);
        return {};
    }
    return path;
}

// The folder this program lies in, with a trailing backslash.
std::wstring ownFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path.substr(0, path.find_last_of(L'\\') + 1);
        }
        path.resize(path.size() * 2);
    }
    return {};
}

// Starts quillet.exe with `arguments`, in `folder` (null: this program's own
// current folder), in the window state the shortcut asks for. False with the
// system's error code in GetLastError() when Windows cannot start it.
bool start(const std::wstring& program, const std::wstring& arguments, const wchar_t* folder, int showCommand)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                        &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// Whether quillet.exe answers `arguments` on the command line instead of
// opening its windows: asked with --check-arguments, it prints nothing and
// exits with 1 for those, 0 for a start. A check that cannot run or does not
// end in time counts as a start, so the notes still go to their folder.
bool answeredOnCommandLine(const std::wstring& program, const std::wstring& arguments)
{
    std::wstring commandLine = L"\"" + program + L"\" --check-arguments " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_FORCEOFFFEEDBACK; // no busy cursor: nothing is starting yet
    PROCESS_INFORMATION checking{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &checking))
        return false;
    CloseHandle(checking.hThread);
    DWORD status = 0;
    const bool ended = WaitForSingleObject(checking.hProcess, 30'000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(checking.hProcess, &status);
    if (!ended)
        TerminateProcess(checking.hProcess, 1);
    CloseHandle(checking.hProcess);
    return ended && status == 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR argumentText, int showCommand)
{
    const std::wstring program = ownFolder() + L"quillet.exe";
    const std::wstring arguments = argumentText ? argumentText : L"";
    DWORD error = 0;
    if (!arguments.empty() && answeredOnCommandLine(program, arguments)) {
        if (!start(program, arguments, nullptr, showCommand)) {
            error = GetLastError();
            return fail(L"Quillet kan \"" + program + L"\" niet starten", error);
        }
        return 0;
    }

    const std::wstring documents = documentsFolder(error);
    if (documents.empty())
        return fail(L"Quillet kan uw map Documenten niet vinden", error);
    const std::wstring folder = documents + L"\\Quillet";
    if (!CreateDirectoryW(folder.c_str(), nullptr) && (error = GetLastError()) != ERROR_ALREADY_EXISTS)
        return fail(L"Quillet kan de map \"" + folder + L"\" niet maken", error);
    if (!start(program, arguments, folder.c_str(), showCommand)) {
        error = GetLastError();
        return fail(L"Quillet kan \"" + program + L"\" niet starten in \"" + folder + L"\"", error);
    }
    return 0;
}
