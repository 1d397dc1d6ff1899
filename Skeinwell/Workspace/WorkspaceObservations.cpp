#include "Skeinwell/Workspace/WorkspaceObservations.hpp"

#include <algorithm>
#include <utility>

namespace skeinwell {

WorkspaceObservations::WorkspaceObservations() : WorkspaceObservations(std::make_shared<const List>()) {}

WorkspaceObservations::WorkspaceObservations(std::shared_ptr<const List> list)
    : m_source(std::make_shared<Source>(Source{std::nullopt, {}, std::move(list)}))
{
}

WorkspaceObservations::WorkspaceObservations(std::uint64_t revision, Reader read)
    : m_source(std::make_shared<Source>(Source{revision, std::move(read), nullptr}))
{
}

const std::shared_ptr<const WorkspaceObservations::List>& WorkspaceObservations::list() const
{
    Source& source = *m_source;
    if (!source.list)
        source.list = std::make_shared<const List>(std::exchange(source.read, {})());
    return source.list;
}

bool operator==(const WorkspaceObservations& a, const WorkspaceObservations& b)
{
    if (a.m_source == b.m_source)
        return true;
    if (a.m_source->revision && b.m_source->revision)
        return *a.m_source->revision == *b.m_source->revision;
    const auto& x = a.list();
    const auto& y = b.list();
    return x == y
        || std::ranges::equal(*x, *y, [](const SharedActivity& p, const SharedActivity& q) {
               return p.sharesEntryWith(q);
           });
}

} // namespace skeinwell
