#pragma once

#include <set>
#include <string>
#include <vector>

#include "SkeinwellCore/Guides/ResearchedSetup.hpp"

// A compiled guide on the real module catalogue and source policy that
// passes every guide quality check, for the checks' tests and benchmarks.
namespace skeinwell::fixtures {

inline const std::string stripeModulesPage = "https://apps.make.com/stripe";
inline const std::string makeSettingsPage = "https://help.make.com/scenario-settings";
inline const std::string makeFilterPage = "https://help.make.com/filtering";
inline const std::string stripeApiPage = "https://docs.stripe.com/api";
inline const std::string mailchimpTagsHelp = "https://mailchimp.com/help/about-tags/";

// The documentation research collected for the guide below.
inline std::set<std::string> researchedStripeSources()
{
    return {stripeModulesPage, makeSettingsPage, makeFilterPage, stripeApiPage, mailchimpTagsHelp};
}

inline ResearchedSetup::Step stripeModuleStep(std::string action, std::string moduleID, std::string instance)
{
    ResearchedSetup::Step step;
    step.app = "Stripe";
    step.action = std::move(action);
    step.moduleID = std::move(moduleID);
    step.moduleInstance = std::move(instance);
    step.target = ResearchedSetup::Target{"module", ""};
    step.sourceURLs = {stripeModulesPage};
    return step;
}

// A compiled Make guide on the real catalogue that passes every check: a
// Stripe event starts it, the customer and then an invoice are retrieved,
// and the scenario settings come last.
inline ResearchedSetup checkedStripeGuide()
{
    ResearchedSetup guide(Date{800'000'000});
    guide.preserveSetupOrder = true;
    guide.platform = "Make";
    guide.runPlan = ResearchedSetup::RunPlan{"event", "It runs each time Stripe sends a new customer event.",
        {"Switch the scenario on.", "Create a customer and check that it runs without Run once."}, {makeSettingsPage}};

    ResearchedSetup::Step watch = stripeModuleStep("Watch Events", "stripe:watchEvents", "stripe-1");
    watch.heading = "Start with Stripe events";
    watch.lines = {"Click the first module, choose Stripe, then Watch Events.",
        "Under Webhook, click Add and pick the customer.created event."};
    watch.inputs = {"Webhook"};
    watch.outputs = {"Customer ID"};
    watch.bindings = std::vector<ResearchedSetup::Binding>{{"Webhook", -1, "a new webhook"}};

    ResearchedSetup::Step customer = stripeModuleStep("Retrieve a Customer", "stripe:retrieveCustomer", "stripe-2");
    customer.heading = "Look up the customer";
    customer.lines = {"Add Stripe, choose Retrieve a Customer and pick your Connection.",
        "In Customer ID, select Customer ID from the first module."};
    customer.inputs = {"Connection", "Customer ID"};
    customer.outputs = {"ID", "Balance", "Address"};
    customer.bindings = std::vector<ResearchedSetup::Binding>{
        {"Connection", -1, "your Stripe account"}, {"Customer ID", 0, "Customer ID"}};

    ResearchedSetup::Step invoice = stripeModuleStep("Retrieve an Invoice", "stripe:retrieveInvoice", "stripe-3");
    invoice.heading = "Look up the invoice";
    invoice.lines = {"Add Stripe, choose Retrieve an Invoice and pick your Connection.",
        "In Invoice ID, select ID from the customer module."};
    invoice.inputs = {"Connection", "Invoice ID"};
    invoice.outputs = {"Amount due"};
    invoice.bindings
        = std::vector<ResearchedSetup::Binding>{{"Connection", -1, "your Stripe account"}, {"Invoice ID", 1, "ID"}};

    ResearchedSetup::Step settings;
    settings.app = "Make";
    settings.action = "Scenario settings";
    settings.heading = "Keep incomplete runs";
    settings.lines = {"Open the scenario settings.", "Turn on Store incomplete executions and save."};
    settings.target = ResearchedSetup::Target{"settings", ""};
    settings.sourceURLs = {makeSettingsPage};

    guide.steps = {watch, customer, invoice, settings};
    guide.test = {"Create a test customer in Stripe.", "Check that the scenario history shows one run."};
    return guide;
}

} // namespace skeinwell::fixtures
