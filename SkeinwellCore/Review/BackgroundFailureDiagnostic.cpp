#include "SkeinwellCore/Review/BackgroundFailureDiagnostic.hpp"

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/Json.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell {

namespace {

bool isKnownStage(std::string_view stage)
{
    return stage == BackgroundFailureDiagnostic::review || stage == BackgroundFailureDiagnostic::guide;
}

bool isHTTPStatus(std::int64_t status) { return status >= 100 && status <= 599; }

} // namespace

BackgroundFailureDiagnostic::BackgroundFailureDiagnostic(const std::exception_ptr& error, std::string_view stage)
    : stage(isKnownStage(stage) ? stage : review)
{
    const std::optional<AIServiceFailure> failure = errorAs<AIServiceFailure>(error);
    if (!failure)
        return;
    code = AIServiceFailure::knownCodes().contains(failure->code()) ? failure->code() : "service_unavailable";
    status = isHTTPStatus(failure->status()) ? failure->status() : 0;
    // Only an identifier the reader accepts is kept, so every diagnostic
    // written can be read back.
    if (failure->requestID() && AIServiceFailure::validRequestID(*failure->requestID()))
        requestID = failure->requestID();
}

nlohmann::json BackgroundFailureDiagnostic::toJson() const
{
    nlohmann::json json = {{"stage", stage}, {"code", code}, {"status", status}};
    setIfPresent(json, "requestID", requestID);
    return json;
}

BackgroundFailureDiagnostic BackgroundFailureDiagnostic::fromJson(const JsonReader& reader)
{
    BackgroundFailureDiagnostic diagnostic;
    diagnostic.stage = reader.string("stage");
    diagnostic.code = reader.string("code");
    diagnostic.status = reader.integer("status");
    diagnostic.requestID = reader.optionalString("requestID");
    const bool valid = isKnownStage(diagnostic.stage)
        && (diagnostic.code == localFailure || AIServiceFailure::knownCodes().contains(diagnostic.code))
        && (diagnostic.status == 0 || isHTTPStatus(diagnostic.status))
        && (!diagnostic.requestID || AIServiceFailure::validRequestID(*diagnostic.requestID));
    if (!valid)
        throw DecodingError(reader.path(), std::string(invalidRecord));
    return diagnostic;
}

} // namespace skeinwell
