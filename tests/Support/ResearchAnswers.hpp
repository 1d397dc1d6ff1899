#pragma once

#include <string_view>

// Research-stage answers as the model returns them (the answer text of a
// completed reply), for the route's reader and guide research's pipeline.
namespace skeinwell::fixtures {

// Buildable, with a card and a typed plan that compiles on the real
// catalogue: the route of `stripeSubscriberRoute()`.
inline constexpr std::string_view buildableRouteAnswer = R"({
  "platform": "Make",
  "mode": "event",
  "modules": [
    {"app": "Stripe", "action": "Watch Events", "sourceURLs": ["https://apps.make.com/stripe"]},
    {"app": "Stripe", "action": "Retrieve an Invoice", "sourceURLs": ["https://apps.make.com/stripe"]},
    {"app": "Stripe", "action": "Retrieve a Customer", "sourceURLs": ["https://apps.make.com/stripe"]},
    {"app": "Mailchimp", "action": "Get a Subscriber", "sourceURLs": ["https://apps.make.com/mailchimp-modules"]}
  ],
  "notes": "Watch invoice.paid events; retrieve the invoice, then its customer; look the e-mail up.",
  "blocker": "",
  "question": "",
  "recommendation": {
    "title": "Find each paying customer in Mailchimp",
    "workflow": [
      {"apps": ["Stripe"], "action": "A paid invoice arrives"},
      {"apps": ["Make"], "action": "Run the workflow"},
      {"apps": ["Mailchimp"], "action": "Find the subscriber by e-mail"}
    ],
    "benefit": "No more searching Mailchimp by hand for every paid invoice.",
    "outputNote": "",
    "sourceURLs": ["https://apps.make.com/stripe"]
  },
  "capabilityPlan": {
    "mode": "event",
    "modules": [
      {"moduleID": "stripe:watchEvents", "arguments": [
        {"path": "parameters.__IMTHOOK__", "kind": "accountChoice", "value": "", "fromModule": null, "outputPath": null}]},
      {"moduleID": "stripe:retrieveInvoice", "arguments": [
        {"path": "parameters.__IMTCONN__", "kind": "accountChoice", "value": "", "fromModule": null, "outputPath": null},
        {"path": "mapper.invoice", "kind": "literal", "value": "in_1PqExample", "fromModule": null, "outputPath": null}]},
      {"moduleID": "stripe:retrieveCustomer", "arguments": [
        {"path": "parameters.__IMTCONN__", "kind": "accountChoice", "value": "", "fromModule": null, "outputPath": null},
        {"path": "mapper.customer", "kind": "mapped", "value": "", "fromModule": 1, "outputPath": "customer"}]},
      {"moduleID": "mailchimp:getASubscriber", "arguments": [
        {"path": "getSubscriber", "kind": "literal", "value": "by_email", "fromModule": null, "outputPath": null},
        {"path": "list", "kind": "accountChoice", "value": "", "fromModule": null, "outputPath": null},
        {"path": "email", "kind": "mapped", "value": "", "fromModule": 2, "outputPath": "email"}]}
    ],
    "coverage": [
      {"mappingID": "m1", "sourceModule": 2, "destinationModule": 3, "inputPath": "email", "outputPath": "email"}]
  },
  "documentationFacts": []
})";

// Blocked by a question: no modules, the card and the plan null.
inline constexpr std::string_view questionRouteAnswer = R"({"platform":"Make","mode":"event","modules":[],"notes":"",)"
    R"("blocker":"","question":"Which Mailchimp audience holds your customers?","recommendation":null,)"
    R"("capabilityPlan":null,"documentationFacts":[]})";

// Buildable but without its card: decodes, and the route checks refuse it
// with "missing-recommendation".
inline constexpr std::string_view cardlessRouteAnswer = R"({"platform":"Make","mode":"event",)"
    R"("modules":[{"app":"Stripe","action":"Watch Events","sourceURLs":["https://apps.make.com/stripe"]}],)"
    R"("notes":"Watch invoice.paid events.","blocker":"","question":"","recommendation":null,)"
    R"("capabilityPlan":null,"documentationFacts":[]})";

// Does not decode: a module without "sourceURLs".
inline constexpr std::string_view sourcelessModuleAnswer = R"({"platform":"Make","mode":"event",)"
    R"("modules":[{"app":"Stripe","action":"Watch Events"}],"notes":"n","blocker":"","question":"",)"
    R"("recommendation":null,"capabilityPlan":null,"documentationFacts":[]})";

// Does not decode: a position written as text.
inline constexpr std::string_view textPositionAnswer = R"({"platform":"Make","mode":"manual","modules":[],)"
    R"("notes":"","blocker":"No build","question":"","recommendation":null,"capabilityPlan":{"mode":"manual",)"
    R"("modules":[{"moduleID":"stripe:retrieveCustomer","arguments":[{"path":"mapper.customer","kind":"mapped",)"
    R"("value":"","fromModule":"1","outputPath":"id"}]}],"coverage":[]},"documentationFacts":[]})";

} // namespace skeinwell::fixtures
