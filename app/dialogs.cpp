#include "app/dialogs.h"

#include "scripts/file_io.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace mirvane {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Script files carry ".json", added when a name is typed without it; "Tous les fichiers" shows
// every file, names without a dot included. Before a save replaces a file, the question is
// Mirvane's own rather than Qt's, so that it can say when the file is to be written in place; a
// "no" opens the dialog again, on the same file.
std::optional<std::string> ask_path(QWidget* parent, const std::string& title, QFileDialog::AcceptMode mode) {
    const bool saving = mode == QFileDialog::AcceptSave;
    QString chosen;
    for (;;) {
        QFileDialog dialog(parent, q(title));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix("json");
        dialog.setNameFilters({"Scripts Mirvane (*.json)", "Tous les fichiers (*)"});
        if (!chosen.isEmpty())
            dialog.selectFile(chosen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        chosen = dialog.selectedFiles().first();
        const QFileInfo file(chosen);
        if (!saving || !file.exists() || file.isDir())
            return chosen.toStdString();
        const bool in_place = writes_in_place(chosen.toStdString());
        const QString question = q(replace_question(file.fileName().toStdString(), in_place));
        const auto answer = in_place
                                ? QMessageBox::warning(parent, q(title), question, QMessageBox::Yes | QMessageBox::No)
                                : QMessageBox::question(parent, q(title), question);
        if (answer == QMessageBox::Yes)
            return chosen.toStdString();
    }
}

} // namespace

std::string replace_question(const std::string& file_name, bool in_place) {
    // One paragraph: a line break in a box's text is not drawn with this window's look.
    std::string text = "« " + file_name + " » existe déjà. Voulez-vous le remplacer ?";
    if (in_place)
        text += " Ce fichier ne peut pas être remplacé sans risque (il a d'autres noms, ou son dossier ou son "
                "propriétaire ne le permettent pas) : il sera réécrit sur place. Si Mirvane est arrêté de force "
                "ou si le courant est coupé pendant l'écriture, il restera incomplet.";
    return text;
}

void QtDialogs::show_box(BoxKind kind, const std::string& title, const std::string& text) {
    std::string key = std::to_string(static_cast<int>(kind)) + '\n' + title + '\n' + text;
    if (!open_boxes_.insert(key).second)
        return;
    struct Closed {
        std::set<std::string>& open;
        const std::string& key;
        ~Closed() { open.erase(key); }
    } closed{open_boxes_, key};
    switch (kind) {
    case BoxKind::Warning:
        QMessageBox::warning(parent_, q(title), q(text));
        break;
    case BoxKind::Information:
        QMessageBox::information(parent_, q(title), q(text));
        break;
    case BoxKind::Error:
        QMessageBox::critical(parent_, q(title), q(text));
        break;
    }
}

void QtDialogs::warning(const std::string& title, const std::string& text) {
    show_box(BoxKind::Warning, title, text);
}

void QtDialogs::information(const std::string& title, const std::string& text) {
    show_box(BoxKind::Information, title, text);
}

void QtDialogs::error(const std::string& title, const std::string& text) {
    show_box(BoxKind::Error, title, text);
}

void QtDialogs::notice(const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, q(title), q(text), QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

std::optional<std::string> QtDialogs::ask_save_path(const std::string& title) {
    return ask_path(parent_, title, QFileDialog::AcceptSave);
}

std::optional<std::string> QtDialogs::ask_open_path(const std::string& title) {
    return ask_path(parent_, title, QFileDialog::AcceptOpen);
}

} // namespace mirvane
