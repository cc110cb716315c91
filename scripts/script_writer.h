// The script writer, producing its text in pieces so that a large script can go to a file
// without being held whole in memory.
#pragma once

#include "engine/action_list.h"

#include <cstddef>
#include <functional>
#include <string>

namespace mirvane {

// Produces the text of write_script(actions) in order, handing `sink` a piece each time about
// `piece_size` bytes are ready and once more at the end, with the number of records written so far
// (all of them for the last piece). The sink may take the piece's content (move from it); the
// writer clears it afterwards. Throws ScriptError (a text that is not UTF-8).
void write_script_pieces(const ActionList& actions, std::size_t piece_size,
                         const std::function<void(std::string& piece, std::size_t records_done)>& sink);

} // namespace mirvane
