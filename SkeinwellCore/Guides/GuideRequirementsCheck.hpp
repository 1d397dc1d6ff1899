#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"

// The one test of a setup guide against its requirements snapshot: that the
// guide was built for exactly this snapshot and, when it is ready to be
// shown, that it honours it (route, field mappings and required results,
// each traced back to the page its data comes from). Guides are stored with
// this verdict, so every rule here is fixed: the order of the checks decides
// which code a guide is refused with. Pure and stateless.
namespace skeinwell {

// The codes a guide can be refused with, in the order they are tried.
namespace GuideCheck {
inline constexpr std::string_view requirementsHash = "requirements-hash";
inline constexpr std::string_view unresolvedDirection = "requirements-unresolved-direction";
inline constexpr std::string_view destinationRoute = "requirements-destination-route";
inline constexpr std::string_view sourceRoute = "requirements-source-route";
inline constexpr std::string_view mappingCoverage = "requirements-mapping-coverage";
inline constexpr std::string_view mappingOrder = "requirements-mapping-order";
inline constexpr std::string_view mappingApp = "requirements-mapping-app";
inline constexpr std::string_view mappingInstruction = "requirements-mapping-instruction";
inline constexpr std::string_view resultUnresolved = "requirements-result-unresolved";
inline constexpr std::string_view resultCoverage = "requirements-result-coverage";
inline constexpr std::string_view resultPage = "requirements-result-page";
inline constexpr std::string_view resultDestination = "requirements-result-destination";
inline constexpr std::string_view resultInstruction = "requirements-result-instruction";
inline constexpr std::string_view resultProvenance = "requirements-result-provenance";
inline constexpr std::string_view resultUnknownSource = "requirements-result-unknown-source";
inline constexpr std::string_view resultMissingInputs = "requirements-result-missing-inputs";
inline constexpr std::string_view resultInputMeaning = "requirements-result-input-meaning";
inline constexpr std::string_view resultInputProvenance = "requirements-result-input-provenance";
inline constexpr std::string_view resultInputSource = "requirements-result-input-source";
inline constexpr std::string_view resultInputs = "requirements-result-inputs";

// The sentence a refused guide is reported with.
std::string message(std::string_view code);
} // namespace GuideCheck

// Whether a guide's platform names the tool's own built-in integration
// ("native" or "integration" anywhere, ignoring case). Case is folded
// without regard to the process locale, so a guide's verdict never depends
// on it.
bool isNative(std::string_view platform);

// The provider tool behind a guide step (WorkflowRequirements::providerTool
// read from the step's own fields).
std::optional<std::string> providerTool(const ResearchedSetup::Step& step, std::string_view platform);

// The code of the first check the guide fails against `requirements`, or
// none when it passes. For the many callers that only want yes or no.
std::optional<std::string_view> failedGuideCheck(
    const WorkflowRequirements& requirements, const ResearchedSetup& guide);

// Throws AnalysisError with GuideCheck::message of the first failed check.
void validate(const WorkflowRequirements& requirements, const ResearchedSetup& guide);

} // namespace skeinwell
