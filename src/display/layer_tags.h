#pragma once
// What other tag files share with the layer tags.
#include <string>

namespace corvane {

class CCorvane;

// Removes the node at id with everything below it, as lydel does, and unless replaying
// forgets their record lists.
void delete_layer(CCorvane& engine, const std::string& id, bool replay);

} // namespace corvane
