#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "SkeinwellCore/Observation/ScreenRect.hpp"

extern char** environ;

namespace skeinwell::fixtures {

// A test program (tests/Programs), started as the user's application would be
// and driven over its standard input, one command a line and one answer each.
class DrivenProgram {
public:
    explicit DrivenProgram(const char* program)
    {
        int toForm[2];
        int fromForm[2];
        if (pipe(toForm) != 0 || pipe(fromForm) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toForm[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromForm[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, toForm[1]);
        posix_spawn_file_actions_addclose(&actions, fromForm[0]);
        char* argv[] = {const_cast<char*>(program), nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error(std::string("cannot start ") + program);
        posix_spawn_file_actions_destroy(&actions);
        close(toForm[0]);
        close(fromForm[1]);
        m_input = toForm[1];
        m_output = fdopen(fromForm[0], "r");
        m_ready = line();
    }
    ~DrivenProgram()
    {
        send("quit");
        close(m_input);
        fclose(m_output);
        waitpid(m_pid, nullptr, 0);
    }

    std::int32_t pid() const { return m_pid; }
    const std::string& ready() const { return m_ready; }

    // Where a control (or "window") of the program is on the screen.
    ScreenRect where(const std::string& control)
    {
        ScreenRect rect;
        std::sscanf(send("where " + control).c_str(), "%lf %lf %lf %lf", &rect.x, &rect.y, &rect.width, &rect.height);
        return rect;
    }

    // Sends one command and returns the form's answer.
    std::string send(const std::string& command)
    {
        const std::string text = command + "\n";
        if (write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return "";
        return line();
    }

private:
    std::string line()
    {
        char buffer[512];
        if (!std::fgets(buffer, sizeof buffer, m_output))
            return "";
        std::string text(buffer);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    pid_t m_pid = 0;
    int m_input = -1;
    FILE* m_output = nullptr;
    std::string m_ready;
};

// The accessible form (tests/Programs/AccessibleForm.cpp).
class AccessibleFormProcess : public DrivenProgram {
public:
    AccessibleFormProcess()
        : DrivenProgram(SKEINWELL_ACCESSIBLE_FORM)
    {
    }

};

// The GTK 3 form (tests/Programs/GtkForm.py), read as GTK applications are.
class GtkFormProcess : public DrivenProgram {
public:
    GtkFormProcess()
        : DrivenProgram(SKEINWELL_GTK_FORM)
    {
    }
};

} // namespace skeinwell::fixtures
