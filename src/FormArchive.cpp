// Compressed files: the window's side of ArchiveUnpacker.
#include "Rezuraz_uded.h"

#include "ArchiveUnpacker.h"
#include "DocumentLoader.h"
#include "KelmoraApplication.h"
#include "Messages.h"

#include <QLabel>
#include <QStatusBar>

void TForm1::CreateArchive() {
    Archive1 = new ArchiveUnpacker(this);
    connect(Archive1, &ArchiveUnpacker::Unpacked, this, Guarded(this, &TForm1::ArchiveUnpacked));
    connect(Archive1, &ArchiveUnpacker::Progress, this, [this](qint64 done, qint64 total) {
        if (total > 0) ShowLoadProgress(UnpackProgressText(int(done * 100 / total)));
    });
    Archive1->SetLimit(Loader1->Limit());

    // The note on an archive that ended early, beside the path; hidden while there is none. It
    // shrinks with the window (its whole text in the tool tip) rather than widen it.
    StatusPanel2 = new QLabel(this);
    StatusPanel2->setTextFormat(Qt::PlainText);
    StatusPanel2->setMinimumWidth(0);
    StatusPanel2->setSizePolicy(QSizePolicy::Ignored, StatusPanel2->sizePolicy().verticalPolicy());
    StatusPanel2->hide();
    statusBar()->addWidget(StatusPanel2, 1);
}

LoadKind TForm1::ArchiveUnpacking() {
    // A load of what was shown before must not land over the archive's text.
    CancelLoad();
    ShowLoadProgress(UnpackProgressText());
    return LoadKind::Unchanged;
}

void TForm1::ArchiveUnpacked() {
    EndLoadProgress();
    // The load goes on with the text now made, or unpacks the archive again if it changed
    // meanwhile, or reports why it could not be unpacked.
    if (LoadFile() == LoadKind::Missing) ClearForMissingFile();
}

void TForm1::ArchiveNoteSetting() {
    const QString note = Archive1->Note();
    StatusPanel2->setText(note);
    StatusPanel2->setToolTip(note);
    StatusPanel2->setVisible(!note.isEmpty());
}

QString TForm1::ArchiveEncodingSuffix() const {
    const ArchiveFormat format = Archive1->Format();
    if (format == ArchiveFormat::None) return {};
    return QStringLiteral(" (%1)").arg(QLatin1String(ArchiveFormatName(format)));
}
