#pragma once

#include <QAccessibleWidget>
#include <QBasicTimer>
#include <QObject>

class QAccessibleEvent;

#include <memory>

class TextDocument;
class TextView;

// What a screen reader sees of a TextView: a read-only multi-line text (the role a read-only
// plain-text editor has, which Orca reads line by line and follows by its caret) with the text
// interface. Offsets are the view's own: UTF-16 code units with every line break counted as two
// characters, given as "\r\n", so a caret offset means the same to the reader and to the view.
// However large the file, no call decodes more than kMostUnits characters: characterCount() is the
// whole length (clamped to what an int holds), but text(start, end) is cut at kMostUnits, and a
// line longer than that is given a window of kMostUnits around the offset asked for.
class TextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    static constexpr int kMostUnits = 1 << 16;

    explicit TextViewAccessible(TextView* view);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    // The text is read-only, but a reader may still place the caret; selections are the user's.
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    TextView* View() const;
};

// Gives every TextView its accessible interface (once per process), and tells assistive
// technologies what happens in view: the caret moved and the selection changed (at once after a
// user's move), text appended at the end of a followed log, the whole text changed after a
// rewrite. Events that loads cause are paced: however busy the log, at most one round of them
// each kPaceMs, holding the last kMostEventUnits characters of what was appended (a decode of
// those few characters is all a round costs when no assistive technology listens). Returns the announcer, a child of view.
class TextViewAnnouncer;
TextViewAnnouncer* AttachAccessibility(TextView* view);

// The window has shown a load in view: appended when it only grew (or found the same bytes),
// else a new or rewritten text (or an empty one for a missing file). The events follow within
// kPaceMs.
void AnnounceLoad(TextView* view, bool appended);

class TextViewAnnouncer : public QObject {
    Q_OBJECT

public:
    static constexpr int kPaceMs = 250;
    static constexpr int kMostEventUnits = 4096;

    explicit TextViewAnnouncer(TextView* view);

    // See AnnounceLoad.
    void Loaded(bool appended);
    // Sends what is pending now (tests, and the timer).
    void Flush();
    // Where the caret is as last told: the view gives only the selection's two ends, and the
    // caret is taken to be at the end that moved.
    qint64 Caret() const;
    // Where events go: QAccessible::updateAccessibility unless set (tests, whose platform has no
    // bridge for Qt to hand them to).
    void SetEventSink(void (*sink)(QAccessibleEvent* event)) { sink_ = sink; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Sends caret and selection events for what changed since they were last told.
    void TellCaret();

    TextView* view_;
    void (*sink_)(QAccessibleEvent* event);
    QBasicTimer pace_;
    std::weak_ptr<const TextDocument> toldDocument_;
    qint64 toldLength_ = 0;
    qint64 toldCaret_ = 0;
    qint64 toldSelStart_ = 0;
    qint64 toldSelEnd_ = 0;
    bool appendPending_ = false;
    bool rewritePending_ = false;
};
