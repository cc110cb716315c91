#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace mirvane {
namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Script files carry ".json", added when a name is typed without it; "Tous les fichiers" shows
// every file, names without a dot included.
std::optional<std::string> ask_path(QWidget* parent, const std::string& title, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, q(title));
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
