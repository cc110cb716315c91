#include "scripts/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace mirvane {

std::string system_error_text(int error_number) {
    switch (error_number) {
    case ENOENT:
        return "fichier ou dossier introuvable";
    case EACCES:
    case EPERM:
        return "permission refusée";
    case EISDIR:
        return "c'est un dossier";
    case ENOTDIR:
        return "un élément du chemin n'est pas un dossier";
    case ENOSPC:
        return "plus de place sur le disque";
    case EDQUOT:
        return "quota de disque dépassé";
    case EROFS:
        return "système de fichiers en lecture seule";
    case EFBIG:
        return "fichier trop volumineux";
    case ENAMETOOLONG:
        return "nom de fichier trop long";
    case ELOOP:
        return "trop de liens symboliques";
    case EMFILE:
    case ENFILE:
        return "trop de fichiers ouverts";
    case EIO:
        return "erreur d'entrée-sortie";
    case EBUSY:
        return "fichier occupé";
    case ETXTBSY:
        return "fichier en cours d'utilisation";
    case EXDEV:
        return "le fichier temporaire et la cible sont sur des disques différents";
    case ENOMEM:
        return "mémoire insuffisante";
    default:
        return std::string(std::strerror(error_number)) + " (erreur " + std::to_string(error_number) + ")";
    }
}

} // namespace mirvane
