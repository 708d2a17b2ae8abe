// On Windows a screen reader hears a UI Automation notification: the event
// Windows 10 (1709) brought for exactly this, raised for the window the
// notice lives in. Looked up at run time, so that older systems (and Wine,
// which may lack it) go on without it.
#include "windows/announcer.h"

#include <QWidget>

#include <qt_windows.h>
#include <oleauto.h>
#include <uiautomationcore.h>

namespace {

// The values UI Automation gives them (uiautomationcoreapi.h of newer SDKs).
constexpr int notificationKindOther = 4;
constexpr int notificationProcessingMostRecent = 3;

using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);

} // namespace

void Announcer::tellSystem(QWidget* window, const QString& text)
{
    static const HMODULE automation = LoadLibraryW(L"uiautomationcore.dll");
    if (!automation || !window || !window->isVisible())
        return;
    static const auto hostProvider =
        reinterpret_cast<HostProvider>(reinterpret_cast<void*>(GetProcAddress(automation, "UiaHostProviderFromHwnd")));
    static const auto raise = reinterpret_cast<RaiseNotification>(
        reinterpret_cast<void*>(GetProcAddress(automation, "UiaRaiseNotificationEvent")));
    if (!hostProvider || !raise)
        return;
    IRawElementProviderSimple* provider = nullptr;
    if (FAILED(hostProvider(reinterpret_cast<HWND>(window->winId()), &provider)) || !provider)
        return;
    BSTR said = SysAllocString(reinterpret_cast<const wchar_t*>(text.utf16()));
    BSTR activity = SysAllocString(L"Quillet");
    raise(provider, notificationKindOther, notificationProcessingMostRecent, said, activity);
    SysFreeString(activity);
    SysFreeString(said);
    provider->Release();
}
