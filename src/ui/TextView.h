#pragma once

#include "Bookmarks.h"
#include "ChangeMarks.h"
#include "DocumentCopy.h"
#include "FindHighlights.h"
#include "HighlightRule.h"
#include "PieceLayouts.h"
#include "TextDocument.h"
#include "ViewRows.h"
#include "WatchSession.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFont>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ChangeMarkScrollBar;
class DocumentCopier;
class QPainter;
class RuleColouring;
class ViewPainter;
struct CopyResult;
struct LineColours;

// The read-only text view for documents of any size: only the rows on screen are decoded, laid
// out and painted, and a line of any length is laid out one piece at a time, though it shows as
// one line: one row when not wrapped, rows broken only at the view's width when wrapped. Offsets count
// UTF-16 code units with every line break counted as two characters (CR LF), the unit of the
// window's caret memory. Caret and selection by mouse and keyboard, wheel scrolling, and a
// context menu with Copy and Select All; no editing. A double-click selects a run of one kind of
// character (a word, kanji, hiragana, katakana, full-width letters and digits), a triple-click
// the line; a selection made by the user is offered as the X primary selection. Ctrl+C, Ctrl+A, Ctrl+V and Ctrl+X are left
// to the window's shortcuts.
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class ScrollBars { None, Horizontal, Vertical, Both };

    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // Shows document from its top, caret at 0, nothing selected (null: an empty text).
    void SetDocument(std::shared_ptr<TextDocument> document);
    // Shows document: when it is the one already shown, only what it gained since it was last
    // shown (scroll position, caret and selection stay; the work is in proportion to what is
    // new); otherwise as SetDocument. What a finished load hands over goes here, whatever its kind.
    void ShowDocument(std::shared_ptr<TextDocument> document);
    // The shown document has grown (CommitGrowth): extends the view as ShowDocument does.
    void DocumentGrown();
    // Shows an empty text.
    void Clear();
    // The document shown (never null; an empty one while SetLines' rows are shown).
    const std::shared_ptr<TextDocument>& Document() const { return document_; }

    // Shows the rows of lines (kept alive and current by the caller; null: no rows) from their
    // top, caret at 0, nothing selected: the view of a filter's rows, whose offsets are the
    // source's. Each row's number in the gutter is the file's line it shows (FileLine), and the
    // rule colours, find marks, change marks and bookmarks show on the rows of their lines as on
    // the lines in a view of the document (the scroll bar's track shows none of them). Copying
    // copies the rows' text as shown, off the GUI thread when large. A source of no rows shows
    // an empty text with no number. SetDocument gives the view back to a document.
    void SetLines(const LineSource* lines);
    // The source's rows from firstRow on changed (came or went): the view follows as
    // DocumentGrown does; caret and selection stay where they still can. A paint or an input
    // that finds the source changed without this catches up from its first row.
    void LinesChanged(qint64 firstRow);
    // The source given to SetLines, or null while a document is shown.
    const LineSource* Source() const { return source_; }
    // What the view draws from: the document's lines, or the source's rows (an empty text's
    // for a source of none).
    const LineSource& Lines() const { return rows_.Lines(); }

    // Length of the text, line breaks counted as two. O(1).
    qint64 TextLength() const;
    // The number of the text's lines, less one when the last line is empty. O(1).
    qint64 LineCount() const;

    // The caret's offset, and the selection's other end (the caret's when nothing is selected).
    qint64 Caret() const { return caret_; }
    qint64 Anchor() const { return anchor_; }
    // Start of the selection (the caret when nothing is selected).
    qint64 SelStart() const;
    // Length of the selection.
    qint64 SelLength() const;
    // An empty selection at offset, clamped to [0, TextLength()]; an offset between CR and LF
    // goes to the end of that line. Does not scroll.
    void SetCaret(qint64 offset);
    // Scrolls as little as needed to bring the caret into view.
    void ScrollCaret();

    // Horizontal and Both turn wrapping off; None and Vertical wrap at the view's width.
    void SetScrollBars(ScrollBars mode);
    ScrollBars ScrollBarMode() const { return mode_; }

    QFont Font() const { return font(); }
    void SetFont(const QFont& font) { setFont(font); }
    // An invalid colour means the palette's text colour.
    QColor TextColor() const { return textColor_; }
    void SetTextColor(const QColor& color);

    // Copies the selection to the clipboard as text (UTF-8), lines separated by "\n"; nothing
    // happens when nothing is selected (CopyRange copies any other range so). A selection whose lines span up to CopyOnTheSpotBytes of
    // the file is copied at once; a larger one on a thread of its own while the view goes on
    // (CopyProgress, then CopyEnded), and the clipboard changes only when its text is complete;
    // that text is then offered as the primary selection too while the selection stays. A copy
    // under way gives way to a newer one, whose CopyEnded stands for both. Bytes that no longer
    // match the file are never copied: such a copy ends Stale and leaves the clipboard as it was.
    // Every other copy ends in one CopyEnded.
    void CopySelection();
    // Gives up the copy under way, if any, with CopyEnded(Cancelled); so does Esc in the view.
    // Waits for its thread to let it go (a chunk of work), so its memory is free on return.
    void CancelCopy();
    // Whether a copy runs off the GUI thread.
    bool IsCopying() const;
    // The most bytes of the file whose lines a copy reads at once, and a selection is offered as
    // the primary selection for (built when another program asks): a few milliseconds of work.
    static constexpr qint64 kCopyOnTheSpotBytes = qint64(1) << 20;
    // Tests: that bound, and the most bytes of text a copy may make (DocumentLimit() unless set:
    // half the memory the program may use).
    void SetCopyBounds(qint64 onTheSpotBytes, qint64 limit);
    // Selects the whole text, caret at its end.
    void SelectAll();
    // The selected text, lines separated by "\n".
    QString SelectedText() const;
    // The whole text, lines separated by "\n" (for tests; costs a decode of everything).
    QString Text() const { return Lines().Text(CharOffset(0), CharOffset(TextLength())); }

    // The caret's rectangle for offset, in viewport coordinates (above or below the viewport when
    // the offset is not on screen).
    QRect OffsetRect(qint64 offset);

    // The piece (see TextPieces.h) shown at the left of the first row shown, and that row within
    // the piece (always 0 without wrapping).
    qint64 TopPiece();
    int TopRow() const { return rows_.Top().row; }
    // The line (or the source's row) shown at the top.
    qint64 TopLine() const { return rows_.LineOfRow(rows_.Top()); }
    // The line (or the source's row) shown at y in the viewport; -1 below the last one.
    qint64 LineAtY(int y);
    // Puts line's first row at the top (clamped as a scroll is), with the bars and a repaint.
    // Tells no ReaderMoved.
    void ShowLineAtTop(qint64 line);

    // The change marks to show (null: none), kept by the caller and read when painting: a tint
    // behind marked lines, a divider above the first added one, marks in the vertical scroll
    // bar's track. They change nothing else: caret, selection and copying are as without them.
    void SetChangeMarks(const ChangeMarks* marks);
    // The marks or the document changed: paints them again.
    void ChangeMarksChanged();

    // The bookmarks to show in the line-number gutter (null: none), kept by the caller and read
    // when painting: a mark beside each marked line's number.
    void SetBookmarks(const Bookmarks* marks);
    // The bookmarks changed: paints them again.
    void BookmarksChanged();
    // What SetChangeMarks and SetBookmarks were given.
    const ChangeMarks* ShownChangeMarks() const { return changeMarks_; }
    const Bookmarks* ShownBookmarks() const { return bookmarks_; }

    // Whether the gutter at the left shows each line's number (1-based, on the line's first row
    // only, wrapped or not). Off until set. Its width follows the text: the digits of its line
    // count and a small margin, so it widens as a followed file grows past a power of ten.
    void SetLineNumbers(bool shown);
    bool LineNumbers() const { return lineNumbers_; }
    // The gutter's width in pixels (0 when the numbers are off); the text starts right of it.
    int GutterWidth() const { return gutter_; }

    // The most values either scroll bar is given (BarScale::kMostValues unless set): a text
    // with more lines, or a row with more pixels, spreads them over these. For tests, which
    // cannot build a text of billions of lines.
    void SetMostBarValues(int values);

    // Whether the left button is held on the view (a click or a drag in progress).
    bool MouseHeld() const { return leftHeld_; }

    // For a window that follows the end of a growing text (WatchSession). Whether the caret is on
    // the text's last line, or on the line before an empty last one, where a caret put one
    // character before the end lands. O(log lines).
    bool CaretOnLastLine() const;
    // Whether the view shows the row of that last line a caret put one character before the end
    // lands on, in full (a text that fits always does).
    bool ShowsLastLine();
    // Scrolls as little as needed to bring the caret's row into view, vertically only: the view's
    // left edge stays where it is, so a caret put at the end of a long line leaves the start of
    // the lines in view.
    void ScrollCaretRow();

    // The colouring rules (see LineHighlighter.h), evaluated for the lines painted only; setting
    // them clears their flags. Whether they apply at all. Which have reached their bound.
    void SetHighlightRules(std::vector<HighlightRule> rules);
    const std::vector<HighlightRule>& HighlightRules() const;
    void SetHighlightEnabled(bool enabled);
    // Whether the colours escape sequences name are drawn. Whether the sequences are hidden is the
    // document's (TextDocument::HidesEscapes): the window reads the file anew when this changes.
    void SetAnsiColours(bool on);
    bool AnsiColours() const;
    bool HighlightEnabled() const;
    std::vector<bool> HighlightFlags() const;
    // The find layers: every match of matcher on screen is marked (null: none), and the current
    // match above the selection. Another document clears the current match.
    void SetFindMatcher(std::shared_ptr<const LineMatcher> matcher);
    void SetCurrentMatch(std::optional<TextMatch> match);
    const std::shared_ptr<const LineMatcher>& FindMatcher() const { return find_.Matcher(); }
    const std::optional<TextMatch>& CurrentMatch() const { return find_.Current(); }
    // Selects match, marks it current and shows it with context (ShowWithContext).
    void ShowFoundMatch(const TextMatch& match);

    // For a jump (a match found, the next change, a line asked for): an empty selection at offset
    // (clamped as SetCaret does), shown with context. Tells no ReaderMoved, as SetCaret.
    void JumpTo(qint64 offset);
    // Scrolls offset into view as a jump shows it: when it is off screen or on the view's edge,
    // with a few rows of context above and below it, or centred when it was more than a screen
    // away (see JumpContext.h); never on a row cut off at the bottom. Sideways as ScrollCaret. The
    // work is that of a screen of rows, whatever the distance.
    void ShowWithContext(qint64 offset);

signals:
    // After the view has handled a mouse button press (any button), so the caret has moved.
    void MousePressed();
    // After the view has handled a mouse button release (any button).
    void MouseReleased();
    // After the view has handled a key release (auto-repeat excluded).
    void KeyReleased();
    // After a key, a mouse button, the wheel, the scroll bar, Select All or a match shown moved the
    // caret, the selection or the view's top; never for a move made by a call such as SetCaret.
    void ReaderMoved(ReaderMove move);
    // Bytes read back for the view no longer match what was loaded (the file changed under it);
    // nothing of them is shown. Once per document until it grows.
    void ContentStale();
    // A copy off the GUI thread has come this far (0 when it starts); a few times a second.
    void CopyProgress(int percent);
    // A copy ended: Done (the clipboard holds its text), Stale or TooLarge (the clipboard is as
    // it was), Cancelled (CancelCopy, Esc).
    void CopyEnded(CopyOutcome outcome);
    // How the lines look changed: the rules or their switch, the escape colours, the find
    // matcher, the change marks or bookmarks (set or changed), the scroll bars (and so the
    // wrapping). For a view that shows what this one does (FilterPane::Mirror).
    void LooksChanged();

protected:
    // Copies the text [from, to) as CopySelection copies the selection.
    void CopyRange(qint64 from, qint64 to);
    // offset as a caret offset of the text shown (TextDocument::NormalizeOffset).
    qint64 Normalize(qint64 offset) const { return Lines().NormalizeOffset(CharOffset(offset)).get(); }
    // Catches up with a source changed without LinesChanged (see there).
    void SyncSource();
    // Selects [anchor, caret) (normalized; the caret at caret) and scrolls the caret into view.
    void Select(qint64 anchor, qint64 caret);
    void OfferSelection();
    // The full rows the viewport has room for.
    int FullRows() const;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    const LineSource& LinesOfText() const { return rows_.Lines(); }
    // The largest number the gutter shows.
    qint64 LargestNumber() const;
    // The document whose bytes a copy reads, held.
    std::shared_ptr<const TextDocument> CopiedDocument() const;
    // Bytes of the file between the start of the row of from and the end of the row of to: at
    // least what a copy of [from, to) reads. O(log rows).
    qint64 SpanBytes(qint64 from, qint64 to) const;
    void Reset();
    void Relayout();
    void ScrollToLeftEdge();
    void UpdateScrollBars();
    // Clamps the horizontal scroll position to its extent and shows both on the bar.
    void SyncHorizontalBar();
    // A step or a page asked of a bar whose values each stand for many lines or pixels: taken
    // as one row or one screen, as on any bar, not as one of its values.
    void BarStep(Qt::Orientation orientation, int action);
    // Puts the top at top (clamped), with the bars and a repaint.
    void SetTop(RowSpot top);
    // Whether the caret's row is within the first rows rows shown.
    bool CaretWithin(int rows);
    qreal WrapWidth() const;
    // The viewport's width right of the gutter.
    int TextWidth() const;
    // The gutter's width for the text and font shown, relaid out when it changes.
    void UpdateGutter();
    RowSpot RowAtPoint(QPoint point);
    qint64 OffsetAtPoint(QPoint point);
    void MoveCaret(qint64 offset, bool extend);
    void EnsureVisible(qint64 offset);
    // Scrolls as little as needed to bring row into view, vertically only.
    void ScrollRowIntoView(RowSpot row);
    void SelectWordAt(qint64 offset);
    void SelectLineAt(qint64 offset);
    // A copy off the GUI thread is done.
    void CopyFinished(const CopyResult& result);
    qint64 CopyLimit() const;
    void ScrollRows(qint64 rows);
    // A user's scroll from before to the top now, told as ReaderMoved when the top moved.
    void EmitScrolled(RowSpot before);
    void RestartBlink();
    void DragTo(QPoint point);

    std::shared_ptr<TextDocument> document_;
    // SetLines' source (null: the document is shown), and its revision last followed.
    const LineSource* source_ = nullptr;
    quint64 sourceRevision_ = 0;
    const ChangeMarks* changeMarks_ = nullptr;
    const Bookmarks* bookmarks_ = nullptr;
    bool lineNumbers_ = false;
    int gutter_ = 0;
    ChangeMarkScrollBar* markBar_ = nullptr;
    quint64 revision_ = 0;
    ScanState shownState_;
    ScrollBars mode_ = ScrollBars::None;
    QColor textColor_;
    qint64 anchor_ = 0;
    qint64 caret_ = 0;
    std::optional<qreal> desiredX_;
    // Pixels the rows are scrolled to the left: a row of a line of gigabytes is wider than a
    // bar's int, so the bar shows this through a BarScale of horizontalExtent_ (its largest
    // value), as the vertical bar shows the top line or piece through verticalExtent_.
    qint64 scrollX_ = 0;
    qint64 horizontalExtent_ = 0;
    qint64 verticalExtent_ = 0;
    int mostBarValues_;
    bool syncingBars_ = false;
    bool selecting_ = false;
    bool leftHeld_ = false;
    QPoint dragPoint_;
    QBasicTimer dragTimer_;
    QBasicTimer blinkTimer_;
    bool caretShown_ = true;
    int blinks_ = 0;
    qreal wheelRows_ = 0;
    qreal shownWidest_ = 0;
    // The full rows the view had room for at its last layout.
    int laidOutRows_ = 1;
    bool firstTextPainted_ = false;
    // A first screen (TextDocument::IsFirstScreen) painted: timed apart from the loaded text.
    bool firstScreenPainted_ = false;
    // The document size the last paint showed, for the timing log of each paint of new bytes.
    qint64 lastPaintedBytes_ = -1;
    // When and where the last double-click came, so that a third click can select the line.
    std::optional<std::pair<quint64, QPoint>> doubleClick_;
    std::unique_ptr<RuleColouring> colouring_;
    FindHighlights find_;
    // The rows shown, and what paints them.
    ViewRows rows_;
    std::unique_ptr<ViewPainter> painter_;
    // Made at the first copy too large to make at once; a child of the view.
    DocumentCopier* copier_ = nullptr;
    qint64 copyOnTheSpotBytes_ = kCopyOnTheSpotBytes;
    qint64 copyLimit_ = -1;
};
