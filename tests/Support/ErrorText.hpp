#pragma once

#include <exception>
#include <functional>
#include <string>

#include "SkeinwellCore/Foundation/Errors.hpp"

namespace skeinwell::fixtures {

// The sentence of the AnalysisError that `call` throws, or a marker text
// when it throws none, so a table of refusals reads as expected sentences.
inline std::string analysisErrorText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AnalysisError& error) {
        return error.message();
    }
    return "(no AnalysisError)";
}

// What the failure says, or nothing when there is none.
inline std::string errorText(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace skeinwell::fixtures
