#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace skeinwell::fixtures {

// Another process (forked) with windows of its own, of the given sizes, all
// of the WM_CLASS "other"/"Other"; it lives until the fixture ends. Make it
// before the test starts any thread, so the fork copies no lock.
struct WindowsOfAnotherProcess {
    pid_t pid = -1;
    int keepAlive = -1;
    std::vector<xcb_window_t> windows;

    explicit WindowsOfAnotherProcess(std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes = {{300, 200}, {300, 200}})
    {
        int report[2], hold[2];
        if (pipe(report) != 0 || pipe(hold) != 0)
            throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            runChild(sizes, report[1], hold[0]);
        }
        ::close(report[1]);
        ::close(hold[0]);
        keepAlive = hold[1];
        windows.resize(sizes.size());
        const auto expected = static_cast<ssize_t>(windows.size() * sizeof(xcb_window_t));
        if (::read(report[0], windows.data(), windows.size() * sizeof(xcb_window_t)) != expected)
            throw std::runtime_error("the child made no windows");
        ::close(report[0]);
    }

    ~WindowsOfAnotherProcess()
    {
        ::close(keepAlive);
        waitpid(pid, nullptr, 0);
    }

    [[noreturn]] static void runChild(
        const std::vector<std::pair<std::uint16_t, std::uint16_t>>& sizes, int report, int hold)
    {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        std::vector<xcb_window_t> made;
        for (const auto& [width, height] : sizes) {
            const xcb_window_t window = xcb_generate_id(connection);
            const std::uint32_t background = 0x336699;
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
            xcb_change_property(
                connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 12, "other\0Other\0");
            xcb_map_window(connection, window);
            made.push_back(window);
        }
        xcb_flush(connection);
        [[maybe_unused]] auto written = ::write(report, made.data(), made.size() * sizeof(xcb_window_t));
        char byte;
        while (::read(hold, &byte, 1) > 0) {
        }
        xcb_disconnect(connection);
        _exit(0);
    }
};

} // namespace skeinwell::fixtures
