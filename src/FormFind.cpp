#include "Rezuraz_uded.h"

#include "FindBar.h"
#include "KelmoraApplication.h"
#include "Messages.h"
#include "TextView.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// A current match on a line longer than this is not kept over a reload: comparing its text would
// cost a decode of megabytes on the GUI thread.
constexpr qint64 kKeptLineUnits = qint64(1) << 20;

}  // namespace

void TForm1::CreateFindBar() {
    FindBar1 = new FindBar(this);
    // The bar sits between the text and the status bar.
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    takeCentralWidget();
    column->addWidget(Memo1, 1);
    column->addWidget(FindBar1);
    setCentralWidget(body);
    Memo1->setFocus();
    connect(FindBar1, &FindBar::QueryChanged, this, Guarded(this, &TForm1::FindQueryChanged));
    connect(FindBar1, &FindBar::NextRequested, this, Guarded(this, &TForm1::mnuFindNextClick));
    connect(FindBar1, &FindBar::PreviousRequested, this, Guarded(this, &TForm1::mnuFindPreviousClick));
    connect(FindBar1, &FindBar::Closed, this, Guarded(this, &TForm1::FindClosed));

    find_.live = new LiveSearch(this);
    find_.finder = new DocumentSearcher(this);
    connect(find_.live, &LiveSearch::Progress, this, Guarded([this](qint64 done, qint64 total) {
                if (total > 0) FindBar1->SetCount(FindCountingText(int(done * 100 / total)));
            }));
    connect(find_.live, &LiveSearch::Completed, this, Guarded(this, &TForm1::FindCounted));
    connect(find_.live, &LiveSearch::Failed, this, Guarded([this](const QString& error) {
                FindBar1->SetCount(QString());
                FindBar1->SetNote(error, true);
            }));
    connect(find_.finder, &DocumentSearcher::Progress, this, Guarded([this](qint64, qint64 done, qint64 total) {
                if (total > 0) FindBar1->SetNote(FindSearchingText(int(done * 100 / total)));
            }));
    connect(find_.finder, &DocumentSearcher::Finished, this,
            Guarded([this](const SearchResult& result) { FindFound(result); }));
}

void TForm1::CreateFindMenuItems(QMenu* edit) {
    edit->addSeparator();
    // "/" types nothing into a read-only view; the bar's own field takes it as text.
    mnuFind = edit->addAction(QStringLiteral("検索(&S)"));
    mnuFind->setShortcut(QKeySequence(Qt::Key_Slash));
    connect(mnuFind, &QAction::triggered, this, Guarded(this, &TForm1::mnuFindClick));
    mnuFindNext = edit->addAction(QStringLiteral("次を検索(&N)"));
    mnuFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    connect(mnuFindNext, &QAction::triggered, this, Guarded(this, &TForm1::mnuFindNextClick));
    mnuFindPrevious = edit->addAction(QStringLiteral("前を検索(&P)"));
    mnuFindPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(mnuFindPrevious, &QAction::triggered, this, Guarded(this, &TForm1::mnuFindPreviousClick));
}

void TForm1::mnuFindClick() {
    const bool opening = FindBar1->isHidden();
    FindBar1->Open();
    if (opening) FindQueryChanged();
}

void TForm1::mnuFindNextClick() {
    FindStart(true);
}

void TForm1::mnuFindPreviousClick() {
    FindStart(false);
}

void TForm1::FindClosed() {
    find_.live->Stop();
    find_.finder->Cancel();
    find_.finding.reset();
    find_.matcher.reset();
    find_.currentLine = -1;
    Memo1->SetFindMatcher(nullptr);
    Memo1->SetCurrentMatch(std::nullopt);
    Memo1->setFocus();
}

void TForm1::FindQueryChanged() {
    find_.finder->Cancel();
    find_.finding.reset();
    find_.currentLine = -1;
    Memo1->SetCurrentMatch(std::nullopt);
    auto matcher = std::make_shared<const LineMatcher>(FindBar1->Query());
    find_.matcher = matcher;
    Memo1->SetFindMatcher(matcher);
    FindBar1->SetNote(QString());
    if (!matcher->Error().isEmpty()) {
        find_.live->Stop();
        FindBar1->SetCount(QString());
        FindBar1->SetNote(FindBadRegexText(matcher->Error(), matcher->ErrorOffset() + 1), true);
        return;
    }
    FindCountShown();
}

void TForm1::FindCountShown() {
    if (!find_.matcher || !find_.matcher->IsUsable()) {
        find_.live->Stop();
        FindBar1->SetCount(QString());
        return;
    }
    // The lines are kept too, for a filtered pane to show what the bar counts.
    find_.live->Search(Memo1->Document(), LiveQuery{find_.matcher->Query(), false, true});
}

void TForm1::FindCounted() {
    FindBar1->SetCount(FindCountText(find_.live->Matches(), find_.live->GaveUp()));
}

void TForm1::FindStart(bool forward) {
    if (FindBar1->isHidden() || !find_.matcher) {
        mnuFindClick();
        if (FindBar1->Query().needle.isEmpty()) return;
    }
    if (!find_.matcher->IsUsable()) return;
    SearchRequest request;
    request.kind = SearchRequest::Kind::Find;
    request.snapshot = std::make_shared<const DocumentSnapshot>(Memo1->Document());
    // Compiled anew: the view matches with the bar's matcher on this thread meanwhile.
    request.matcher = LineMatcher(find_.matcher->Query());
    // On from the end of the match shown (or of the selection), back from its start.
    request.from = forward ? Memo1->SelStart() + Memo1->SelLength() : Memo1->SelStart();
    request.forward = forward;
    find_.finding = request;
    FindBar1->SetNote(FindSearchingText());
    find_.finder->Start(std::move(request));
}

void TForm1::FindFound(const SearchResult& result) {
    find_.finding.reset();
    if (!result.error.isEmpty()) {
        FindBar1->SetNote(result.error, true);
        return;
    }
    const FindResult& found = result.find;
    if (!found.match) {
        FindBar1->SetNote(FindNotFoundText());
        return;
    }
    FindBar1->SetNote(found.wrapped ? FindWrappedText(result.request.forward) : QString());
    Memo1->ShowFoundMatch(*found.match);
    state_.CaretPos = Memo1->SelStart();
    const TextDocument& document = *Memo1->Document();
    find_.currentLine = document.LineOfOffset(found.match->offset);
    find_.currentUnit = found.match->offset - document.LineCharStart(find_.currentLine);
    find_.currentLength = found.match->length;
    find_.currentLineText =
        document.LineUnits(find_.currentLine) <= kKeptLineUnits ? document.LineText(find_.currentLine) : QString();
}

void TForm1::FindAfterLoad(LoadKind kind) {
    if (kind == LoadKind::Unchanged || kind == LoadKind::Failed || !find_.matcher) return;
    const TextDocument& document = *Memo1->Document();
    // A count under way, or done, goes on over the new text: after an append only from the last
    // line it had searched (which may have grown). One that failed counts from the start.
    const bool counting = find_.matcher->IsUsable() && find_.live->Query().query == find_.matcher->Query();
    if (kind == LoadKind::Appended && counting && find_.live->Error().isEmpty())
        find_.live->Grow(Memo1->Document());
    else
        FindCountShown();
    // So does a search for the next or previous match, from where it was asked.
    if (find_.finding) {
        SearchRequest request = *find_.finding;
        request.snapshot = std::make_shared<const DocumentSnapshot>(Memo1->Document());
        request.from = document.NormalizeOffset(request.from);
        find_.finding = request;
        find_.finder->Start(std::move(request));
    }
    // The current match stays where its line is as it was.
    if (find_.currentLine < 0) return;
    const bool kept = find_.currentLine < document.LineCount() && !find_.currentLineText.isEmpty() &&
                      document.LineUnits(find_.currentLine) == find_.currentLineText.size() &&
                      document.LineText(find_.currentLine) == find_.currentLineText;
    if (!kept) {
        find_.currentLine = -1;
        Memo1->SetCurrentMatch(std::nullopt);
        return;
    }
    const TextMatch match{document.LineCharStart(find_.currentLine) + find_.currentUnit, find_.currentLength};
    Memo1->SetCurrentMatch(match);
}
