// French descriptions of system errors, for the messages of failed saves and loads.
#pragma once

#include <string>

namespace mirvane {

// What an errno value means, in French ("permission refusée", "plus de place sur le disque").
// Values without a French text give the system's own description and their number.
std::string system_error_text(int error_number);

} // namespace mirvane
