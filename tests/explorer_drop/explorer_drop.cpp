// explorer_drop COMMAND_LINE: starts a program as File Explorer does when
// files are dropped onto it, in a console of its own (CREATE_NEW_CONSOLE),
// and plays the user at that window: reads what it shows, and once it asks
// for a key, presses one.  Writes on its standard output
//   waited: yes|no      whether the window asked for a key while the
//                       program still ran
//   exit: N             the program's exit status
//   screen:             then the window's lines, as the user saw them
//                       when it asked for a key, or when it ended
// and exits 0, or 1 with a line on standard error where it cannot.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// This process's own standard output and error, kept: its console's are
// given up for the program's.
HANDLE out_handle;
HANDLE error_handle;

void say(const std::string &text)
{
    DWORD written = 0;
    WriteFile(out_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const std::string &what)
{
    const std::string line = "explorer_drop: " + what + " (error " + std::to_string(GetLastError()) + ")\n";
    DWORD written = 0;
    WriteFile(error_handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 1;
}

std::string utf8_of(const std::wstring &text)
{
    if (text.empty())
        return "";
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The window's text, a line a row, from the top down to row LAST (the
// whole buffer where LAST is negative), trailing blanks and blank rows at
// the end dropped.  The rows are read at once (a read runs on from the end
// of one row to the start of the next): each read is a round trip to the
// console.
std::string screen_text(HANDLE screen, int last = -1)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info))
        return "";
    const std::size_t width = static_cast<std::size_t>(info.dwSize.X);
    const int rows_read = last < 0 || last >= info.dwSize.Y ? info.dwSize.Y : last + 1;
    std::vector<wchar_t> cells(width * static_cast<std::size_t>(rows_read));
    DWORD read = 0;
    if (!ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &read))
        read = 0;
    std::vector<std::string> rows;
    for (std::size_t start = 0; start < read; start += width) {
        std::wstring line(cells.data() + start, std::min<std::size_t>(width, read - start));
        while (!line.empty() && (line.back() == L' ' || line.back() == L'\0'))
            line.pop_back();
        rows.push_back(utf8_of(line));
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::string text;
    for (const std::string &r : rows)
        text += r + "\n";
    return text;
}

void press_a_key(HANDLE input)
{
    INPUT_RECORD key[2] = {};
    for (int i = 0; i < 2; i++) {
        key[i].EventType = KEY_EVENT;
        key[i].Event.KeyEvent.bKeyDown = i == 0;
        key[i].Event.KeyEvent.wRepeatCount = 1;
        key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
        key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    DWORD written = 0;
    WriteConsoleInputW(input, key, 2, &written);
}

}  // namespace

int main()
{
    out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    error_handle = GetStdHandle(STD_ERROR_HANDLE);
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 2)
        return fail("usage: explorer_drop COMMAND_LINE");
    std::wstring command = argv[1];

    // A console of its own, as Explorer makes one, that this process makes
    // and lets go of before the program runs, keeping handles to its screen
    // and keyboard: the program finds the console holding itself alone.
    FreeConsole();
    if (!AllocConsole())
        return fail("cannot make a console");
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE || keyboard == INVALID_HANDLE_VALUE)
        return fail("cannot open the console");
    // The code page of a console on an English Windows, whatever Wine's
    // locale would give: bytes written to it are shown as its characters.
    if (!SetConsoleOutputCP(437) || !SetConsoleCP(437))
        return fail("cannot set the console's code page");
    // Wider than any line the program writes, so that each line on the
    // screen is one of its lines.
    if (!SetConsoleScreenBufferSize(screen, COORD{400, 200}))
        return fail("cannot widen the console");
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &start,
                        &child))
        return fail("cannot start " + utf8_of(argv[1]));
    FreeConsole();
    ResumeThread(child.hThread);
    const DWORD most_ms = 120000;
    DWORD waited_ms = 0;

    // Until it ends or asks for a key, whichever first.
    const std::string prompt = "Press a key to close this window.";
    bool asked = false;
    // The program writes its lines in turn, each moving the cursor on: the
    // screen is read again only once the cursor has moved, and only down to
    // it, which spares the console a read of its whole buffer every few
    // milliseconds while the program measures.
    COORD cursor = {-1, -1};
    while (waited_ms < most_ms) {
        if (WaitForSingleObject(child.hProcess, 20) == WAIT_OBJECT_0)
            break;
        waited_ms += 20;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(screen, &info) ||
            (info.dwCursorPosition.X == cursor.X && info.dwCursorPosition.Y == cursor.Y))
            continue;
        cursor = info.dwCursorPosition;
        if (screen_text(screen, cursor.Y).find(prompt) != std::string::npos) {
            asked = true;
            break;
        }
    }
    const std::string seen = screen_text(screen);
    if (asked) {
        // Still running once the prompt shows: the window stays open until
        // the key.
        asked = WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT;
        press_a_key(keyboard);
    }
    if (WaitForSingleObject(child.hProcess, most_ms) != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 99);
        return fail("the program did not end");
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    say(std::string("waited: ") + (asked ? "yes" : "no") + "\n");
    say("exit: " + std::to_string(status) + "\n");
    say("screen:\n" + seen);
    return 0;
}
