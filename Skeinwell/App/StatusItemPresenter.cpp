#include "Skeinwell/App/StatusItemPresenter.hpp"

namespace skeinwell {

std::string_view StatusItemPresenter::symbol(bool observing) { return observing ? "eye.circle.fill" : "pause.circle"; }

std::string_view StatusItemPresenter::tooltip(bool observing)
{
    return observing ? "Tavrin — Active" : "Tavrin — Paused";
}

} // namespace skeinwell
