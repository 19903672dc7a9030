#include "Dialogs.h"

#include "ExecutableFiles.h"
#include "FontDialogSupport.h"
#include "HighlightDialog.h"
#include "OpenFilter.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Kelmora");

QString RealInputBox(QWidget* owner, const QString& caption, const QString& prompt, const QString& text) {
    const FocusReturn focus(owner);
    bool ok = false;
    const QString answer = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, text, &ok);
    return ok ? answer : text;
}

std::optional<QString> RealAskLine(QWidget* owner, const QString& caption, const QString& prompt, const QString& text) {
    const FocusReturn focus(owner);
    QInputDialog dialog(owner);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(text);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void RealMessageBox(QWidget* owner, const QString& text) {
    const FocusReturn focus(owner);
    QMessageBox::information(owner, Caption, text);
}

bool RealConfirmWarning(QWidget* owner, const QString& text) {
    const FocusReturn focus(owner);
    return QMessageBox::warning(owner, Caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

bool RealOpenFile(QWidget* owner, OpenDialogState& state) {
    const FocusReturn focus(owner);
    QList<FilterEntry> entries = ParseFilterText(state.Filter);
    const qsizetype executables = state.ExecutableEntry - 1;
    const bool offersExecutables = executables >= 0 && executables < entries.size();
    // The entry's names pass the dialog's own filter; the proxy below picks the programs.
    if (offersExecutables) entries[executables].patterns = {QStringLiteral("*")};
    const QStringList nameFilters = QtNameFilters(entries);
    // The file mode stays the dialog's default (any file), so a name typed for a file that does
    // not exist yet is taken: it is watched until it appears.
    QFileDialog dialog(owner, state.Title, state.InitialDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog: the same on every desktop, and it shows the descriptions as written.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(nameFilters);
    if (!nameFilters.isEmpty()) {
        dialog.selectNameFilter(nameFilters.value(qBound(1, state.FilterIndex, int(nameFilters.size())) - 1));
    }
    if (offersExecutables) {
        auto* proxy = new ExecutableFilesProxy(&dialog);
        dialog.setProxyModel(proxy);
        const auto applies = [&entries, &state](const QString& filter) {
            return SelectedFilterIndex(entries, filter) == state.ExecutableEntry;
        };
        proxy->SetExecutablesOnly(applies(dialog.selectedNameFilter()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, proxy,
                         [proxy, applies](const QString& filter) { proxy->SetExecutablesOnly(applies(filter)); });
    }
    if (!state.FileName.isEmpty()) dialog.selectFile(state.FileName);
    const bool confirmed = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (const int chosen = SelectedFilterIndex(entries, dialog.selectedNameFilter())) state.FilterIndex = chosen;
    if (!confirmed) return false;
    state.FileName = dialog.selectedFiles().constFirst();
    return true;
}

// Qt's font dialog offers no colour, so it sits in a dialog of ours beside a colour button.
bool RealChooseFont(QWidget* owner, FontChoice& choice) {
    const FocusReturn focus(owner);
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("フォント"));
    auto* layout = new QVBoxLayout(&dialog);
    // A face that is only a substitute's name (the designed one) is shown as the face in use.
    QFont start = choice.font;
    if (!QFontDatabase::hasFamily(start.family())) start.setFamily(QFontInfo(start).family());
    auto* fonts = new QFontDialog(&dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    SetDialogFont(fonts, start);
    KeepStyleAcrossFamilies(fonts);
    ShowColorInSample(fonts, choice.color);
    layout->addWidget(fonts);
    // The embedded dialog still takes Esc and Enter as its own; they answer the outer one.
    QObject::connect(fonts, &QDialog::rejected, &dialog, &QDialog::reject);
    QObject::connect(fonts, &QDialog::accepted, &dialog, &QDialog::accept);
    QColor color = choice.color;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* colorButton = buttons->addButton(QStringLiteral("色(&C)..."), QDialogButtonBox::ActionRole);
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&dialog, &color, fonts] {
        const FocusReturn focusInDialog(&dialog);
        const QColor picked = QColorDialog::getColor(color.isValid() ? color : dialog.palette().color(QPalette::Text),
                                                     &dialog, QStringLiteral("色"));
        if (picked.isValid()) color = picked;
        ShowColorInSample(fonts, color);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.font = fonts->currentFont();
    choice.color = color;
    return true;
}

bool RealEditHighlight(QWidget* owner, HighlightChoice& choice) {
    const FocusReturn focus(owner);
    HighlightDialog dialog(
        choice,
        [](QWidget* parent, const QColor& initial) {
            const FocusReturn focusInDialog(parent);
            return QColorDialog::getColor(initial, parent, QStringLiteral("色"));
        },
        owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.rules = dialog.Rules();
    return true;
}

}  // namespace

FocusReturn::FocusReturn(QWidget* owner) {
    if (!owner) return;
    window_ = owner->window();
    focus_ = window_->focusWidget();
}

FocusReturn::~FocusReturn() {
    // A window closed meanwhile (the error of a save at exit) is not brought back.
    QWidget* window = window_.data();
    if (!window || !window->isVisible()) return;
    window->activateWindow();
    QWidget* focus = focus_.data();
    (focus && focus->window() == window ? focus : window)->setFocus(Qt::ActiveWindowFocusReason);
}

Dialogs Dialogs::Real() {
    return Dialogs{RealInputBox,   RealMessageBox,    RealConfirmWarning, RealOpenFile,
                   RealChooseFont, RealEditHighlight, RealAskLine};
}
