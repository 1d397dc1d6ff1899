#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Take the locale from the environment, as the application does once Qt
    // starts, so a comma-decimal run shows any locale-dependent number format.
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
