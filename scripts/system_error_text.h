// French descriptions of system errors, for the messages of failed saves and loads.
#pragma once

#include <string>

namespace mirvane {

#ifdef _WIN32
// What a Windows error code (GetLastError()) means, in French ("accès refusé", "fichier
// introuvable"). Codes without a French text give the system's own description, in French where
// Windows has it, and their number. Defined in platform/win/win_system_error_text.cpp.
std::string windows_error_text(unsigned long error_code);
#else
// What an errno value means, in French ("permission refusée", "plus de place sur le disque").
// Values without a French text give the system's own description and their number.
// Defined in platform/posix/posix_system_error_text.cpp.
std::string system_error_text(int error_number);
#endif

} // namespace mirvane
