#pragma once

#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Guides/SetupCapabilityPlan.hpp"
#include "SkeinwellCore/Guides/SetupRoute.hpp"
#include "SkeinwellCore/Requirements/WorkflowRequirements.hpp"
#include "tests/Support/GuideFixtures.hpp"

// A typed plan on the real catalogue that compiles to a ready guide: a
// Stripe event starts it, the invoice and then its customer are retrieved,
// and the customer's e-mail finds the Mailchimp subscriber. The route that
// carries it and the requirements it honours go with it.
namespace skeinwell::fixtures {

inline const std::string makeStripePage = "https://apps.make.com/stripe";
inline const std::string makeMailchimpPage = "https://apps.make.com/mailchimp-modules";
inline const std::string stripeCustomersDoc = "https://docs.stripe.com/api/customers";

// The customer's e-mail becomes the subscriber lookup's Email, which is
// also the required result.
inline WorkflowRequirements stripeSubscriberRequirements(std::int64_t snapshotVersion = 3)
{
    WorkflowRequirements r;
    r.snapshotVersion = snapshotVersion;
    r.task = "Look up paying customers in Mailchimp";
    r.outcome = "The subscriber record of each new paying customer";
    r.tools = {{"Stripe", "reference", {"Email"}}, {"Mailchimp", "destination", {"Email"}}};
    r.fieldMappings = {fieldMapping("m1", {"email", "ada@example.com"}, {"Email", "ada@example.com"}, "Stripe",
        "Mailchimp")};
    if (snapshotVersion >= 3) {
        WorkflowRequirements::RequiredResult result;
        result.id = "r1";
        result.kind = "field";
        result.destinationTool = "Mailchimp";
        result.field = "Email";
        result.value = "ada@example.com";
        result.requirement = "Email";
        result.sourceMappingIDs = {"m1"};
        r.requiredResults = {result};
    }
    return r;
}

inline SetupCapabilityPlan::Argument accountArgument(std::string path)
{
    return {std::move(path), "accountChoice", "", std::nullopt, std::nullopt};
}
inline SetupCapabilityPlan::Argument literalArgument(std::string path, std::string value)
{
    return {std::move(path), "literal", std::move(value), std::nullopt, std::nullopt};
}
inline SetupCapabilityPlan::Argument mappedArgument(std::string path, std::int64_t from, std::string output)
{
    return {std::move(path), "mapped", "", from, std::move(output)};
}

inline SetupCapabilityPlan stripeSubscriberPlan()
{
    return {
        .mode = "event",
        .modules = {
            {"stripe:watchEvents", {accountArgument("parameters.__IMTHOOK__")}},
            {"stripe:retrieveInvoice",
                {accountArgument("parameters.__IMTCONN__"), literalArgument("mapper.invoice", "in_1PqExample")}},
            {"stripe:retrieveCustomer",
                {accountArgument("parameters.__IMTCONN__"), mappedArgument("mapper.customer", 1, "customer")}},
            {"mailchimp:getASubscriber",
                {literalArgument("getSubscriber", "by_email"), accountArgument("list"),
                    mappedArgument("email", 2, "email")}},
        },
        .coverage = {{"m1", 2, 3, "email", "email"}},
    };
}

inline SetupRoute::Module routeModule(std::string app, std::string action, std::string url)
{
    return {std::move(app), std::move(action), {std::move(url)}};
}

// The research route that carries the plan, with a card that passes.
inline SetupRoute stripeSubscriberRoute()
{
    SetupRoute route;
    route.platform = "Make";
    route.mode = "event";
    route.modules = {
        routeModule("Stripe", "Watch Events", makeStripePage),
        routeModule("Stripe", "Retrieve an Invoice", makeStripePage),
        routeModule("Stripe", "Retrieve a Customer", makeStripePage),
        routeModule("Mailchimp", "Get a Subscriber", makeMailchimpPage),
    };
    route.notes = "Watch invoice.paid events; retrieve the invoice, then its customer; look the e-mail up.";
    route.recommendation = SetupRecommendation{
        .title = "Find each paying customer in Mailchimp",
        .workflow = {{{"Stripe"}, "A paid invoice arrives"}, {{"Make"}, "Run the workflow"},
            {{"Mailchimp"}, "Find the subscriber by e-mail"}},
        .benefit = "No more searching Mailchimp by hand for every paid invoice.",
        .outputNote = "",
        .sourceURLs = {makeStripePage},
    };
    route.capabilityPlan = stripeSubscriberPlan();
    return route;
}

inline std::set<std::string> stripeSubscriberSources() { return {makeStripePage, makeMailchimpPage, stripeCustomersDoc}; }

} // namespace skeinwell::fixtures
