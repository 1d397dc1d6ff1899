#include "SkeinwellCore/Analysis/AutomationKnowledge.hpp"

namespace skeinwell::AutomationKnowledge {

namespace {

constexpr std::string_view mechanicsText = R"(Platform mechanics, reviewed 2026-10-04:
Make supports conditional routes with filters and a fallback route; routes execute sequentially,
and a bundle continues down every route whose filter it passes, so overlapping filters may act twice.
Webhooks can trigger Make scenarios when data arrives; scheduled polling is the alternative where
the source supports it. A source system must actually expose the needed events or data. Zapier
workflows begin with a trigger and then execute actions. Deduplication of polling triggers does not
establish that downstream writes or replayed actions cannot create duplicates.

Design principles for proposed workflows (not verified connector facts):
First ask whether a native rule, template, bulk edit or import would be simpler. Start with the
smallest useful route from source to destination; every extra step must solve a specific
requirement. Do not add automatic normalisation, matching, logging, routers, data stores or human
approval unless the evidence requires them. A consulted tool need not be part of the solution, but
keep needed sources and human decisions. Existing-record batches and new-event triggers are
different jobs; never substitute one for the other silently. Check internally what starts the
workflow, which data it needs, which exact tool performs each action, how the result reaches the
destination and which essential detail is still open. Local folders need local execution or an
explicit sync mechanism. Do not present generic method labels as connectors, and keep one clear
trigger for each workflow instead of several overlapping ones.
If essential context is missing, put ONE short question in question/feasibilityChecks;
do not scatter questions, warnings or checklists across the summary and workflowMap.
Use stable record identifiers where available; do not assume redacted [EMAIL] placeholders
establish matching people. Specify lookup/upsert and duplicate-prevention requirements.
Keep existing tags and subscription preferences; do not infer marketing consent from a signup.
Creative work keeps human judgement and approval. Failed or missing matches go to review, and
retries must avoid duplicate effects. Include only the relevant checks, never a generic checklist.
Do not invent exact connector modules, endpoints, plan access, prices or guaranteed time savings.
Put required trigger/action/field/account checks in feasibilityChecks. All plans are conceptual
until checked against current official app and platform documentation.)";

} // namespace

std::string_view guidance() { return mechanicsText; }

} // namespace skeinwell::AutomationKnowledge
