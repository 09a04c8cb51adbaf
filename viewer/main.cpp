// The program's entry point: reads the gallery, registers the main window's
// class, creates the window centred on the screen, shows it and runs the
// message loop until the window is gone.
#include "assets/art_pack.h"
#include "viewer/gallery.h"
#include "viewer/viewer.h"

bool gallery_load(HINSTANCE instance) {
    HRSRC info = FindResourceA(instance, MAKEINTRESOURCEA(IDR_GALLERY), RT_RCDATA);
    HGLOBAL bytes = info ? LoadResource(instance, info) : nullptr;
    const bool ok = bytes && gallery_decode(LockResource(bytes), SizeofResource(instance, info), &gallery);
    if (bytes) FreeResource(bytes);
    return ok;
}

ATOM register_main_class(HINSTANCE instance) {
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDR_ICON));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = MAIN_CLASS_NAME;
    return RegisterClassA(&wc);
}

// The title resource's characters, or MAIN_TITLE where it is missing or is
// not 1..TITLE_MAX_CHARS printable ASCII characters.
static const char* main_title(HINSTANCE instance) {
    static char title[TITLE_MAX_CHARS + 1];
    HRSRC info = FindResourceA(instance, MAKEINTRESOURCEA(IDR_TITLE), RT_RCDATA);
    const char* text = info ? static_cast<const char*>(LockResource(LoadResource(instance, info))) : nullptr;
    const DWORD size = info ? SizeofResource(instance, info) : 0;
    if (text == nullptr || size < 1 || size > DWORD(TITLE_MAX_CHARS)) return MAIN_TITLE;
    for (DWORD i = 0; i < size; i++) {
        if (text[i] < ' ' || text[i] > '~') return MAIN_TITLE;
        title[i] = text[i];
    }
    title[size] = 0;
    return title;
}

HWND create_main_window(HINSTANCE instance) {
    // Negative on screens smaller than the window; passed on as computed.
    int x = (GetSystemMetrics(SM_CXSCREEN) - MAIN_WIDTH) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - MAIN_HEIGHT) / 2;
    return CreateWindowExA(0, MAIN_CLASS_NAME, main_title(instance), WS_POPUP | WS_VISIBLE, x, y, MAIN_WIDTH,
                           MAIN_HEIGHT, nullptr, nullptr, instance, nullptr);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
    // Every viewer carries its gallery; one without a readable one is a
    // damaged program, and says so instead of showing an empty window.
    if (!gallery_load(instance)) {
        MessageBoxA(nullptr, "The program's gallery is missing or damaged.", "Window initialisation error",
                    MB_ICONERROR);
        ExitProcess(1);
    }
    if (!register_main_class(instance)) {
        MessageBoxA(nullptr, "Could not register class.", "Window initialisation error", MB_ICONERROR);
        ExitProcess(0);
    }
    HWND window = create_main_window(instance);
    ShowWindow(window, show_command);
    UpdateWindow(window);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}
