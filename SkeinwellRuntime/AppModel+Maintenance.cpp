#include "SkeinwellRuntime/AppModel.hpp"

namespace skeinwell {

// Pruning the automatic screenshots against the history comes with
// maintenance; until then the retained frames are pruned as each capture
// is recorded.
void AppModel::pruneScreenshots() {}

} // namespace skeinwell
