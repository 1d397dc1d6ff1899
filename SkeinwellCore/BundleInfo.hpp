#pragma once

namespace skeinwell {

// What identifies this application to the desktop and its services.
struct BundleInfo {
    // The fixed application id: the keyring's service attribute and the log
    // identifier. Fixed in the program, never read from the installation, so
    // a moved or renamed copy still finds its secrets.
    static constexpr const char* identifier = "com.skeinwell.Tavrin";
};

} // namespace skeinwell
