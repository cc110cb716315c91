// Texts shown in more than one place.
#pragma once

namespace mirvane {

inline constexpr const char* READY_STATUS = "Prêt. (F8: Rec/Stop, F12: Play, F10: Stop Play)";
inline constexpr const char* RECORD_BUTTON_IDLE = "🔴 Enregistrer (F8)";
inline constexpr const char* RECORD_BUTTON_RECORDING = "⏹️ Arrêter (F8)";
inline constexpr const char* RECORD_BUTTON_STARTING = "⏹️ Annuler (F8)";
inline constexpr const char* STARTING_STATUS = "⏳ Démarrage de l'enregistrement... (F8 pour annuler)";
inline constexpr const char* STOPPING_STATUS = "⏳ Arrêt de l'enregistrement...";
inline constexpr const char* PLAY_BUTTON = "▶️ Lire (F12)";
inline constexpr const char* ENDLESS_CHECKBOX = "🔄 Boucle Infinie";
inline constexpr const char* WARNING_TITLE = "Avertissement";
inline constexpr const char* INFO_TITLE = "Info";

} // namespace mirvane
