#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SkeinwellCore/Screenshots/RasterImage.hpp"

// The `tesseract` command on the same pixels as the project's recogniser,
// for the desktop benchmarks to compare with.
namespace skeinwell::bench {

// The pixels as a binary PPM file in the temporary folder, which the
// command reads without loss.
inline std::filesystem::path writePpm(const RasterImage& image, const std::string& name)
{
    const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".ppm");
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << image.width() << ' ' << image.height() << "\n255\n";
    for (int y = 0; y < image.height(); ++y) {
        const auto row = image.row(y);
        for (int x = 0; x < image.width(); ++x)
            file.write(reinterpret_cast<const char*>(row.data() + 4 * x), 3);
    }
    return path;
}

struct CommandResult {
    std::string text;
    double cpuSeconds = 0; // user + system time of the command
    bool ok = false;
};

// `tesseract <input> stdout <options…>` with an argument vector and
// OMP_THREAD_LIMIT=1: what it printed and the CPU time it used.
inline CommandResult runTesseract(const std::filesystem::path& input, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"tesseract", input.string(), "stdout"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"OMP_THREAD_LIMIT=1"};
    if (const char* path = std::getenv("PATH"))
        environment.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    CommandResult result;
    int output[2];
    if (pipe(output) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "tesseract", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    char buffer[65536];
    for (ssize_t n; spawned == 0 && (n = read(output[0], buffer, sizeof buffer)) > 0;)
        result.text.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child)
        return result;
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

} // namespace skeinwell::bench
