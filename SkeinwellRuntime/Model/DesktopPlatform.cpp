#include "SkeinwellRuntime/Model/DesktopPlatform.hpp"

#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "SkeinwellRuntime/Accessibility/AccessibilitySnapshot.hpp"
#include "SkeinwellRuntime/Accessibility/AccessibilityTrust.hpp"
#include "SkeinwellRuntime/Capture/CaptureService.hpp"
#include "SkeinwellRuntime/Accessibility/ControlReader.hpp"
#include "SkeinwellRuntime/Network/CurlHttpTransport.hpp"
#include "SkeinwellRuntime/Secrets/Keyring.hpp"
#include "SkeinwellRuntime/Session/LogindSessionMonitor.hpp"
#include "SkeinwellRuntime/Session/ProcessSpawn.hpp"
#include "SkeinwellRuntime/Recognition/TesseractTextRecognizer.hpp"
#include "SkeinwellRuntime/Recognition/TextLanguage.hpp"
#include "SkeinwellRuntime/Capture/WorkInteractionMonitor.hpp"
#include "SkeinwellRuntime/Desktop/XcbClickSource.hpp"
#include "SkeinwellRuntime/Desktop/XcbDesktop.hpp"

namespace skeinwell {

namespace {

std::string defaultTimeZoneID()
{
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string utf8;
    return id.toUTF8String(utf8);
}

} // namespace

DesktopPlatform::DesktopPlatform(Options options)
    : m_options(std::move(options)),
      m_settings(m_options.settingsFile),
      m_desktop(std::make_unique<XcbDesktop>(std::nullopt, XcbWindowGrabber::Method::automatic,
          [](const std::vector<std::string>& arguments) { return ProcessSpawn::spawnDetached(arguments); })),
      m_recognizer(std::make_unique<TesseractTextRecognizer>()),
      m_clickSource(std::make_unique<XcbClickSource>()),
      m_keyring(std::make_shared<SecretServiceKeyring>()),
      m_network(std::make_shared<CurlHttpTransport>())
{
    ControlReadStarter readControls = m_options.readControls;
    if (!readControls) {
        m_reader = ControlReader::forSession(m_clock);
        readControls = [reader = m_reader.get()](AccessibilitySnapshot::Request request) {
            return reader->checkedSnapshot(std::move(request));
        };
    }
    m_capture = std::make_unique<CaptureService>(
        CaptureServiceParts{m_main, *m_desktop, [] { return std::make_shared<XcbDesktop>(); }, *m_recognizer,
            std::move(readControls), m_clock, m_log, static_cast<std::int32_t>(getpid()),
            localeTextLanguage(icu::Locale::getDefault().getName())});
    m_clicks = std::make_unique<WorkInteractionMonitor>(m_main, *m_desktop, *m_clickSource, m_clock);
}

// The click watch and capture end before the desktop and reader they use.
DesktopPlatform::~DesktopPlatform()
{
    m_clicks.reset();
    m_capture.reset();
    m_main.shutdown();
}

MainExecutor& DesktopPlatform::main() { return m_main; }

AppModel::Platform DesktopPlatform::platform()
{
    return AppModel::Platform{m_main, m_clock, m_settings, m_options.bundle, *m_capture, *m_desktop, *m_clicks,
        m_workers, [](bool prompt) { return AccessibilityTrust::isTrusted(prompt); },
        [] { AccessibilitySnapshot::openSettings(); }, m_options.storageRoot, icu::Locale::getDefault().getName(),
        defaultTimeZoneID(), m_keyring, m_network, LogindSessionMonitor::systemStarter(), nullptr,
        [](const std::filesystem::path& folder, std::function<void(bool)> opened) {
            ProcessSpawn::openFolder(folder, std::move(opened));
        }};
}

} // namespace skeinwell
