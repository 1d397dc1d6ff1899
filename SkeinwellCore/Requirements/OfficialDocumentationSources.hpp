#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SkeinwellCore/Foundation/KnownHosts.hpp"

namespace skeinwell {

// The official-documentation source policy: which addresses a setup guide
// may cite, and for which app or platform. Pure and stateless; the tables
// are built once and then only read.
namespace SetupResearch {

// Stored in every guide and part of its fingerprint: a change of the policy
// (or of the documentation hosts in KnownHosts) makes guides prepared
// afterwards distinct.
inline constexpr std::string_view sourcePolicyRevision = "official-docs-2026-10-12-v2";

// The allowed documentation hosts, unique and ascending: the web search's
// allowed-domains filter.
const std::vector<std::string>& domains();

// May this address be cited at all: https, no user or password, and a host
// that is an allowed domain or a sub-domain of one.
bool official(std::string_view url);

// May this address be cited for the automation platform itself (run plans,
// scenario settings).
bool sourceSupportsPlatform(std::string_view platform, std::string_view url);

// May this address be cited for a step done in `app`. Without a platform it
// answers for the app's own documentation and the platforms' app pages; with
// one of the automation platforms only for that platform's app pages and
// built-in apps. Callers that accept either ask twice.
bool sourceSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform);

// The app names of every built-in catalogue module that has an alias equal
// to `app`, ignoring case: they widen the slugs an app is known by on the
// platforms' app pages.
using CatalogAliases = std::function<std::vector<std::string>(std::string_view app)>;

// As above, reading catalogue aliases from `catalogAliases` in place of the
// built-in module catalogue.
bool sourceSupports(std::string_view app, std::string_view url, std::optional<std::string_view> platform,
                    const CatalogAliases& catalogAliases);

} // namespace SetupResearch

} // namespace skeinwell
