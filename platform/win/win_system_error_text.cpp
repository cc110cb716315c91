#include "platform/win/win_utf16.h"
#include "scripts/system_error_text.h"

#include <windows.h>

#include <cwctype>

namespace mirvane {
namespace {

struct ErrorText {
    DWORD code;
    const char* text;
};

// The failures that saving and loading meet in practice.
constexpr ErrorText ERROR_TEXTS[] = {
    {ERROR_FILE_NOT_FOUND, "fichier introuvable"},
    {ERROR_PATH_NOT_FOUND, "chemin introuvable"},
    {ERROR_INVALID_DRIVE, "lecteur introuvable"},
    {ERROR_BAD_NETPATH, "chemin réseau introuvable"},
    {ERROR_BAD_NET_NAME, "nom réseau introuvable"},
    {ERROR_ACCESS_DENIED, "accès refusé"},
    {ERROR_NETWORK_ACCESS_DENIED, "accès au réseau refusé"},
    {ERROR_SHARING_VIOLATION, "le fichier est utilisé par un autre programme"},
    {ERROR_LOCK_VIOLATION, "une partie du fichier est verrouillée par un autre programme"},
    {ERROR_DISK_FULL, "plus de place sur le disque"},
    {ERROR_HANDLE_DISK_FULL, "plus de place sur le disque"},
    {ERROR_WRITE_PROTECT, "le disque est protégé en écriture"},
    {ERROR_NOT_READY, "le lecteur n'est pas prêt"},
    {ERROR_INVALID_NAME, "nom de fichier incorrect"},
    {ERROR_FILENAME_EXCED_RANGE, "nom de fichier trop long"},
    {ERROR_FILE_TOO_LARGE, "fichier trop volumineux"},
    {ERROR_TOO_MANY_OPEN_FILES, "trop de fichiers ouverts"},
    {ERROR_NOT_ENOUGH_MEMORY, "mémoire insuffisante"},
    {ERROR_OUTOFMEMORY, "mémoire insuffisante"},
    {ERROR_CRC, "erreur d'entrée-sortie"},
    {ERROR_IO_DEVICE, "erreur d'entrée-sortie"},
    {ERROR_NOT_SAME_DEVICE, "le fichier temporaire et la cible sont sur des disques différents"},
};

// The system's own message for `code`: in French where Windows has it, else in the language it
// picks; without its final full stop and line end.
std::string system_message(DWORD code) {
    constexpr DWORD FLAGS = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FLAGS, nullptr, code, MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH),
                                  reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0)
        length = FormatMessageW(FLAGS, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0)
        return "erreur inconnue";
    std::wstring_view message(buffer, length);
    while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.'))
        message.remove_suffix(1);
    std::string text = utf16_to_utf8(message);
    LocalFree(buffer);
    return text.empty() ? "erreur inconnue" : text;
}

} // namespace

std::string windows_error_text(unsigned long error_code) {
    for (const ErrorText& known : ERROR_TEXTS) {
        if (known.code == error_code)
            return known.text;
    }
    return system_message(error_code) + " (erreur " + std::to_string(error_code) + ")";
}

} // namespace mirvane
