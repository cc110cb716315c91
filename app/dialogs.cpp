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

// The file dialog, which asks its own question before a save replaces a file: Qt's would not say
// when the file is to be written in place.
class ScriptFileDialog final : public QFileDialog {
public:
    ScriptFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    void accept() override {
        const QStringList files = selectedFiles();
        if (acceptMode() == QFileDialog::AcceptSave && files.size() == 1) {
            const QFileInfo file(files.first());
            if (file.exists() && !file.isDir()) {
                const std::string path = files.first().toStdString();
                const std::string question = replace_question(file.fileName().toStdString(), writes_in_place(path));
                if (QMessageBox::question(this, windowTitle(), q(question)) != QMessageBox::Yes)
                    return;
            }
        }
        QFileDialog::accept();
    }
};

// Script files carry ".json", added when a name is typed without it; "Tous les fichiers" shows
// every file, names without a dot included.
std::optional<std::string> ask_path(QWidget* parent, const std::string& title, QFileDialog::AcceptMode mode) {
    ScriptFileDialog dialog(parent, q(title));
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix("json");
    dialog.setNameFilters({"Scripts Mirvane (*.json)", "Tous les fichiers (*)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

} // namespace

std::string replace_question(const std::string& file_name, bool in_place) {
    std::string text = "« " + file_name + " » existe déjà.\nVoulez-vous le remplacer ?";
    if (in_place)
        text += "\n\nCe fichier ne peut pas être remplacé sans risque (il a d'autres noms, ou son dossier ou son "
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

std::optional<std::string> QtDialogs::ask_save_path(const std::string& title) {
    return ask_path(parent_, title, QFileDialog::AcceptSave);
}

std::optional<std::string> QtDialogs::ask_open_path(const std::string& title) {
    return ask_path(parent_, title, QFileDialog::AcceptOpen);
}

} // namespace mirvane
