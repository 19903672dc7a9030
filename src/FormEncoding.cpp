// The encoding the watched file is read in: the Options submenu and what applies it.
#include "Rezuraz_uded.h"

#include "DocumentLoader.h"
#include "EncodingChoice.h"
#include "FileSignature.h"
#include "KelmoraApplication.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

void TForm1::CreateEncodingMenu(QMenu* options) {
    mnuEncoding = options->addMenu(QStringLiteral("文字コード(&K)"));
    auto* group = new QActionGroup(this);
    const QStringList& names = EncodingChoiceNames();
    for (int k = 0; k < int(mnuEncodings.size()); ++k) {
        QAction* item = mnuEncoding->addAction(k == 0 ? QStringLiteral("自動判別") : names[k]);
        item->setCheckable(true);
        item->setData(names[k]);
        group->addAction(item);
        connect(item, &QAction::triggered, this, Guarded([this, item] { mnuEncodingClick(item); }));
        mnuEncodings[size_t(k)] = item;
    }
    EncodingSetting();
}

void TForm1::EncodingSetting() {
    // A name the list does not hold reads as auto and is shown so.
    const QString shown = ChosenEncoding(state_.Encoding) ? state_.Encoding : QStringLiteral("auto");
    for (QAction* item : mnuEncodings) item->setChecked(item->data().toString() == shown);
    Loader1->SetEncoding(ChosenEncoding(state_.Encoding));
}

void TForm1::mnuEncodingClick(QAction* sender) {
    state_.Encoding = sender->data().toString();
    EncodingSetting();
    // Read again at once, from the start: nothing of what is shown was read this way.
    CancelLoad();
    session_.ReadAnew();
    if (WatchedFileExists(state_.TargetFile) && LoadFile() == LoadKind::Missing) ClearForMissingFile();
}
