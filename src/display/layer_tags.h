#pragma once
// What other tag files share with the layer tags.
#include <string>

namespace corvane {

class CCorvane;
class CScriptBlock;

// True, after reporting it at level 2, when `id` has more names than a layer path may
// have (kMaxPathParts): no such layer can exist or be made, and the tag does nothing.
bool refuse_deep_layer_id(CCorvane& engine, const CScriptBlock& block, const std::string& id);

// Removes the node at id with everything below it, as lydel does, and unless replaying
// forgets their record lists.
void delete_layer(CCorvane& engine, const std::string& id, bool replay);

} // namespace corvane
