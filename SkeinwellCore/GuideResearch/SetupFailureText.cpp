#include "SkeinwellCore/GuideResearch/SetupFailureText.hpp"

#include "SkeinwellCore/Analysis/AutomaticReviewRejection.hpp"
#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Review/AIServiceFailure.hpp"

namespace skeinwell::SetupResearch {

std::string failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AnalysisError& failure) {
        return failure.message();
    } catch (const AIServiceFailure& failure) {
        return failure.what();
    } catch (const AutomaticReviewRejection& failure) {
        return failure.what();
    } catch (const NetworkError& failure) {
        return failure.what();
    } catch (const DecodingError& failure) {
        return failure.what();
    } catch (const FileError& failure) {
        return failure.what();
    } catch (const CaptureAccessError& failure) {
        return failure.what();
    } catch (...) {
        return std::string(unexpectedFailureText);
    }
}

} // namespace skeinwell::SetupResearch
