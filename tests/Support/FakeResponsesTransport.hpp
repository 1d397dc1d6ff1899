#pragma once

#include <vector>

#include "SkeinwellCore/Foundation/Errors.hpp"
#include "SkeinwellCore/Foundation/HttpTransport.hpp"
#include "tests/Support/ResponsesScript.hpp"

namespace skeinwell::fixtures {

// A transport that plays a Responses script in the calling thread. A
// request with no reply queued fails the test's exchange with
// std::logic_error; a reply cut short fails the way the HTTPS client
// reports a dropped connection.
class FakeResponsesTransport final : public HttpTransport, public ResponsesScript {
public:
    HttpResponse send(const HttpRequest& request, std::stop_token stop) override
    {
        const Step step = next(request);
        HttpResponse reply = step.answer(request, stop);
        if (step.keptBodyBytes && *step.keptBodyBytes < reply.body.size())
            throw NetworkError(NetworkError::Kind::other, 18, "The exchange with the server failed.");
        return reply;
    }

    std::vector<HttpRequest> sent() const { return received(); }
};

} // namespace skeinwell::fixtures
